#include "kernel/module/Subscriber.h"

#include <boost/chrono.hpp>
#include <boost/thread/locks.hpp>
#include <utility>

#include "kernel/module/SpinWait.h"

namespace Brix::Common::Module
{

CSubscriber::CSubscriber(std::string name, WakeUpCallback wakeUp)
    : m_name(std::move(name)), m_idle(static_cast<bool>(wakeUp)), m_wakeUp(std::move(wakeUp))
{
}

void CSubscriber::Deliver(const Kernel::IMessagePtr& message, const Kernel::CUserContextPtr& userContext)
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    // Only with nothing queued, so the direct path never overtakes a
    // queued message.
    if (m_direct && m_started && m_queue.empty() && m_direct(message))
    {
        return;
    }
    m_queue.push_back(Entry{message, userContext});
    m_changes.fetch_add(1, std::memory_order_release);
    if (m_consumerWaits)
    {
        m_condition.notify_one();
    }
    if (m_wakeUpArmed)
    {
        m_wakeUpArmed = false;
        lock.unlock();
        // Outside the inbox mutex: the callback takes the holder's mutex and
        // may join the consumer that just ended.
        m_wakeUp();
    }
}

bool CSubscriber::IsEmpty() const
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    return m_queue.empty();
}

void CSubscriber::ForEach(const Visitor& visitor) const
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    for (const auto& entry : m_queue)
    {
        visitor(entry.message);
    }
}

std::size_t CSubscriber::QueueSize() const
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    return m_queue.size();
}

void CSubscriber::PollForWork(boost::unique_lock<boost::mutex>& lock)
{
    const auto seen = m_changes.load(std::memory_order_acquire);
    lock.unlock();
    // Taken back however the poll ends (an interruption included), as the
    // caller's lock expects.
    struct CRelock
    {
        boost::unique_lock<boost::mutex>& lock;
        ~CRelock() { lock.lock(); }
    } relock{lock};
    SpinUntil([this, seen] { return m_changes.load(std::memory_order_acquire) != seen; });
}

bool CSubscriber::ConsumeStopRequest()
{
    if (m_stopRequested)
    {
        m_stopRequested = false;
        return true;
    }
    return false;
}

bool CSubscriber::TakeMessage(Kernel::IMessagePtr& message, Kernel::CUserContextPtr& userContext)
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    if (ConsumeStopRequest())
    {
        return false;
    }
    m_idle = true;
    bool polled = false;
    for (;;)
    {
        if (!m_queue.empty())
        {
            m_idle = false;
            Entry& head = m_queue.front();
            message = std::move(head.message);
            userContext = std::move(head.userContext);
            m_queue.pop_front();
            return true;
        }
        if (!polled)
        {
            // Work often follows within microseconds (the next request of a
            // caller that just got its reply): poll for a moment before
            // blocking, so that the sender need not wake this thread.
            polled = true;
            PollForWork(lock);
            if (ConsumeStopRequest())
            {
                return false;
            }
            continue;
        }
        CWaiting waiting(m_consumerWaits);
        if (IsModuleInbox())
        {
            const auto deadline =
                boost::chrono::steady_clock::now() + boost::chrono::seconds(IdleTimeoutSeconds);
            if (m_condition.wait_until(lock, deadline) == boost::cv_status::timeout)
            {
                if (ConsumeStopRequest())
                {
                    return false;
                }
                if (m_queue.empty())
                {
                    // The consumer ends; the next delivery starts a new one.
                    m_wakeUpArmed = true;
                    return false;
                }
                continue;
            }
        }
        else
        {
            m_condition.wait(lock);
        }
        if (ConsumeStopRequest())
        {
            return false;
        }
    }
}

bool CSubscriber::StopIfIdle()
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    if (!m_queue.empty())
    {
        return false;
    }
    if (m_idle)
    {
        m_started = false;
        if (m_wakeUpArmed)
        {
            // The consumer has ended already; keep deliveries from starting
            // another one.
            m_wakeUpArmed = false;
        }
        else
        {
            m_stopRequested = true;
            m_changes.fetch_add(1, std::memory_order_release);
            m_condition.notify_all();
        }
    }
    return m_idle;
}

void CSubscriber::Resume()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    if (!IsModuleInbox())
    {
        return;
    }
    // Resume runs only while the inbox has no consumer, so a stop request
    // left by a stop of an inbox that never had one has nobody to end; it
    // would end the consumer started here before it took a single message.
    m_stopRequested = false;
    m_started = true;
    if (m_queue.empty())
    {
        m_wakeUpArmed = true;
        return;
    }
    m_wakeUpArmed = false;
    lock.unlock();
    m_wakeUp();
}

void CSubscriber::SetDirectDelivery(DirectDelivery direct)
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    m_direct = std::move(direct);
}

void CSubscriber::Suspend()
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    m_started = false;
}

}  // namespace Brix::Common::Module
