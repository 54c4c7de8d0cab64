/*
 * Lets a thread block until a given number of completions has been reported, with the count
 * guarded by one mutex.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Brix::Testing
{

/// Counts down to zero; waiters wake when it reaches zero.
class CCountdown
{
public:
    explicit CCountdown(int count) : m_count(count) {}
    void CountDown()
    {
        std::lock_guard lock(m_mutex);
        if (--m_count <= 0)
        {
            m_condition.notify_all();
        }
    }
    bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        // The predicate handles a count that reached zero before the wait began; false means it
        // was still positive at the time-out.
        return m_condition.wait_for(lock, timeout, [this] { return m_count <= 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    int m_count;
};

}  // namespace Brix::Testing
