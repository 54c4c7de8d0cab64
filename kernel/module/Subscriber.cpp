#include "kernel/module/Subscriber.h"

#include <boost/chrono.hpp>
#include <utility>

namespace Brix::Common::Module
{

CSubscriber::CSubscriber(std::string name, WakeUpCallback wakeUp)
    : m_name(std::move(name)),
      m_idle(static_cast<bool>(wakeUp)),
      m_idleTimeoutMode(static_cast<bool>(wakeUp)),
      m_wakeUp(std::move(wakeUp))
{
}

void CSubscriber::Deliver(const Kernel::IMessagePtr& message, const Kernel::CUserContextPtr& userContext)
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    m_queue.push_back(Entry{message, userContext});
    m_condition.notify_one();
    if (m_wakeUpArmed && m_wakeUp)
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
        if (m_idleTimeoutMode)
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
        if (m_wakeUpArmed)
        {
            // The consumer has ended already; keep deliveries from starting
            // another one.
            m_wakeUpArmed = false;
        }
        else
        {
            m_stopRequested = true;
            m_condition.notify_all();
        }
    }
    return m_idle;
}

void CSubscriber::Resume()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    if (!m_idleTimeoutMode)
    {
        return;
    }
    // Resume runs only while the inbox has no consumer, so a stop request
    // left by a stop of an inbox that never had one has nobody to end; it
    // would end the consumer started here before it took a single message.
    m_stopRequested = false;
    if (m_queue.empty())
    {
        m_wakeUpArmed = true;
        return;
    }
    m_wakeUpArmed = false;
    lock.unlock();
    if (m_wakeUp)
    {
        m_wakeUp();
    }
}

}  // namespace Brix::Common::Module
