#pragma once

#include <map>
#include <memory>
#include <set>

#include "kernel/SharedMutex.h"
#include "kernel/interfaces/Bus.h"

namespace Brix::Kernel::Common
{

/// The server's message bus: a table from message type to its subscribers.
/// Sending holds the table's lock shared and delivers on the sender's
/// thread; subscribing holds it exclusively. Subscriptions are never
/// removed, and the bus shares ownership of every subscriber.
class CBus : public Brix::Common::Kernel::IBusResource
{
public:
    using IMessagePtr = Brix::Common::Kernel::IMessagePtr;
    using ISubscriberPtr = Brix::Common::Kernel::ISubscriberPtr;
    using CUserContextPtr = Brix::Common::Kernel::CUserContextPtr;
    using MessageType = Brix::Common::Kernel::MessageType;

    CBus() = default;
    CBus(const CBus&) = delete;
    CBus& operator=(const CBus&) = delete;

    void SendMessage(const IMessagePtr& message, const CUserContextPtr& userContext) override;
    void Subscribe(const ISubscriberPtr& subscriber, MessageType type) override;
    bool IsSubscribed(const IMessagePtr& message) const override;
    bool IsExternal() const override { return false; }

    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::Bus;
    }

    /// True when no subscriber of any type holds a queued message; the
    /// kernel's stop sequence asks it after every module stopped.
    bool AreQueuesEmpty() const;

private:
    using Subscribers = std::set<ISubscriberPtr, std::owner_less<ISubscriberPtr>>;

    mutable CSharedMutex m_lock;
    std::map<MessageType, Subscribers> m_subscriptions;
};

using CBusPtr = std::shared_ptr<CBus>;

}  // namespace Brix::Kernel::Common
