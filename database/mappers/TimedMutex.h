#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// An exclusive lock whose waiters may give up after a time measured on the
/// monotonic clock: a mutex, a condition variable and a locked flag. Taking
/// it waits while the flag is set and then sets it; releasing it clears the
/// flag and wakes one waiter. Meets the standard lockable requirements, so
/// `std::unique_lock` can hold it.
class CTimedMutex
{
public:
    CTimedMutex() = default;
    CTimedMutex(const CTimedMutex&) = delete;
    CTimedMutex& operator=(const CTimedMutex&) = delete;

    void lock()
    {
        std::unique_lock guard(m_mutex);
        m_released.wait(guard, [this] { return !m_locked; });
        m_locked = true;
    }
    bool try_lock()
    {
        std::lock_guard guard(m_mutex);
        if (m_locked)
            return false;
        m_locked = true;
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& timeout)
    {
        std::unique_lock guard(m_mutex);
        if (!m_released.wait_until(guard, std::chrono::steady_clock::now() + timeout,
                                   [this] { return !m_locked; }))
            return false;
        m_locked = true;
        return true;
    }
    void unlock()
    {
        {
            std::lock_guard guard(m_mutex);
            m_locked = false;
        }
        m_released.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_locked = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
