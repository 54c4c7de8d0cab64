#pragma once

#include <functional>
#include <memory>

#include "kernel/interfaces/Resource.h"
#include "messages/base/IMessage.h"

namespace Brix::Common::Security
{
class CUserContext;
}

namespace Brix::Common::Kernel
{

using CUserContextPtr = std::shared_ptr<Security::CUserContext>;

/// The receiving side of the bus: one inbox of a module.
class ISubscriber
{
public:
    using Visitor = std::function<void(const IMessagePtr& message)>;

    virtual ~ISubscriber() = default;

    /// Queues the message with its sender's user context and returns; it
    /// runs on the sender's thread under the bus lock, so it must only queue
    /// (and at most start the inbox's thread, or hand the message to a
    /// waiting thread without blocking), never process or send.
    virtual void Deliver(const IMessagePtr& message, const CUserContextPtr& userContext) = 0;
    /// True when no message waits in the queue.
    virtual bool IsEmpty() const = 0;
    /// Calls the visitor once per queued message, in queue order, with the
    /// queue locked.
    virtual void ForEach(const Visitor& visitor) const = 0;
};

using ISubscriberPtr = std::shared_ptr<ISubscriber>;

/// The in-process message bus, the only channel between modules.
class IBus
{
public:
    virtual ~IBus() = default;

    /// Hands the message to every subscriber of its type, on the caller's
    /// thread; each only queues it. Throws std::runtime_error "No module is
    /// subscribed for message <name> (<type>)" when nobody subscribed the
    /// type; nothing is delivered then.
    virtual void SendMessage(const IMessagePtr& message, const CUserContextPtr& userContext) = 0;
    /// From now on every message of `type` reaches `subscriber`; subscribing
    /// the same subscriber twice for one type changes nothing.
    virtual void Subscribe(const ISubscriberPtr& subscriber, MessageType type) = 0;
    /// True when somebody subscribed the message's type. Reads the table
    /// without the lock: call it only once the modules have subscribed.
    virtual bool IsSubscribed(const IMessagePtr& message) const = 0;
    /// True when the bus forwards messages outside the process; the server's
    /// bus never does.
    virtual bool IsExternal() const = 0;
};

/// The bus as it sits in the resource collection (resource type 1).
class IBusResource : public IBus, public IResource
{
};

using IBusResourcePtr = std::shared_ptr<IBusResource>;

}  // namespace Brix::Common::Kernel
