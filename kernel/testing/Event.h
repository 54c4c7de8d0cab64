/*
 * Lets threads wait for a mutex-guarded flag that, once raised, is not lowered again.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Brix::Testing
{

/// A one-shot event to wait on, with a time-out.
class CEvent
{
public:
    void Set()
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_condition.notify_all();
    }
    bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        // Checking m_set under the lock means a Set that ran before this call is not missed; false
        // means the time-out passed first.
        return m_condition.wait_for(lock, timeout, [this] { return m_set; });
    }
    bool IsSet() const
    {
        std::lock_guard lock(m_mutex);
        return m_set;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_set = false;
};

}  // namespace Brix::Testing
