#pragma once

#include <atomic>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "kernel/interfaces/Bus.h"

namespace Brix::Common::Module
{

/// One module inbox on the bus: a first-in-first-out queue of messages with
/// their senders' user contexts, and the consumer side that the inbox's thread
/// uses.
///
/// A module inbox is built with a wake-up callback (the thread holder's
/// StartThread): its consumer waits at most five seconds for work and then
/// ends, arming the wake-up, and the next delivery calls the callback to start
/// a new consumer. An inbox without a callback serves a consumer that lives as
/// long as its owner and waits without time-out.
///
/// All waits are Boost.Thread interruption points.
class CSubscriber : public Kernel::ISubscriber
{
public:
    using WakeUpCallback = std::function<void()>;
    /// Takes a delivered message on the sender's thread instead of the
    /// queue; answers false to have it queued as usual.
    using DirectDelivery = std::function<bool(const Kernel::IMessagePtr& message)>;

    /// A module inbox (idle, idle time-out mode) when `wakeUp` is set, a plain
    /// consumer queue otherwise.
    CSubscriber(std::string name, WakeUpCallback wakeUp);
    ~CSubscriber() override = default;

    CSubscriber(const CSubscriber&) = delete;
    CSubscriber& operator=(const CSubscriber&) = delete;

    void Deliver(const Kernel::IMessagePtr& message, const Kernel::CUserContextPtr& userContext) override;
    bool IsEmpty() const override;
    void ForEach(const Visitor& visitor) const override;

    /// Waits for the next message; false when the consumer must end its
    /// thread (stop requested, or five idle seconds in idle time-out mode).
    bool TakeMessage(Kernel::IMessagePtr& message, Kernel::CUserContextPtr& userContext);
    std::size_t QueueSize() const;
    /// True when the consumer is idle and the queue empty; the consumer is
    /// then ended (asked to stop, or kept from being restarted).
    bool StopIfIdle();
    /// Lets work start again after a stop: starts a consumer at once for
    /// queued messages, or arms the wake-up for the next delivery.
    void Resume();

    /// While the inbox is started (from Resume until a stop) and its queue is
    /// empty, a delivered message is first offered to `direct`, under the
    /// inbox mutex; a message it takes is neither queued nor seen by the
    /// consumer. Set before the inbox is subscribed. The reply inbox uses it
    /// to hand a response straight to the thread that waits for it.
    void SetDirectDelivery(DirectDelivery direct);
    /// A forced stop: no direct delivery until the next Resume.
    void Suspend();

    const std::string& GetName() const { return m_name; }

    /// Idle consumers end after this long without a message.
    static constexpr int IdleTimeoutSeconds = 5;

private:
    struct Entry
    {
        Kernel::IMessagePtr message;
        Kernel::CUserContextPtr userContext;
    };

    // Marks the consumer as blocked on the condition for its scope, so that
    // deliveries signal it only then.
    class CWaiting
    {
    public:
        explicit CWaiting(bool& flag) : m_flag(flag) { m_flag = true; }
        ~CWaiting() { m_flag = false; }
        CWaiting(const CWaiting&) = delete;
        CWaiting& operator=(const CWaiting&) = delete;

    private:
        bool& m_flag;
    };

    // A module inbox: its consumer ends after idle seconds and the wake-up
    // starts the next one.
    bool IsModuleInbox() const { return static_cast<bool>(m_wakeUp); }
    bool ConsumeStopRequest();
    // Releases the inbox mutex and polls briefly for a delivery or a stop
    // request; holds the mutex again when it returns.
    void PollForWork(boost::unique_lock<boost::mutex>& lock);

    const std::string m_name;
    mutable boost::mutex m_mutex;
    boost::condition_variable m_condition;
    std::deque<Entry> m_queue;
    bool m_stopRequested = false;
    bool m_idle;
    bool m_wakeUpArmed = false;
    // Started by Resume, ended by a stop; gates the direct delivery.
    bool m_started = false;
    // The consumer is blocked on the condition (not polling, not busy).
    bool m_consumerWaits = false;
    // Counts deliveries and stop requests; the polling consumer watches it
    // without the mutex.
    std::atomic<std::uint64_t> m_changes{0};
    WakeUpCallback m_wakeUp;
    DirectDelivery m_direct;
};

using CSubscriberPtr = std::shared_ptr<CSubscriber>;

}  // namespace Brix::Common::Module
