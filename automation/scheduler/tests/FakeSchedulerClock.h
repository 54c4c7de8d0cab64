#pragma once

#include <boost/date_time/posix_time/posix_time.hpp>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

#include "automation/scheduler/SchedulerClock.h"

namespace Brix::Testing
{


/// A clock whose system and monotonic times move only when the test says,
/// with waits that wake when they do. Counts the waits begun, so a test can
/// wait until a scheduler thread has done its work and sleeps again.
class CFakeSchedulerClock : public Brix::Scheduler::ISchedulerClock
{
public:
    explicit CFakeSchedulerClock(boost::posix_time::ptime utc) : m_utc(utc) {}

    boost::posix_time::ptime UtcNow() const override
    {
        std::lock_guard lock(m_mutex);
        return m_utc;
    }
    std::chrono::nanoseconds SteadyNow() const override
    {
        std::lock_guard lock(m_mutex);
        return m_steady;
    }
    boost::posix_time::time_duration LocalOffsetAt(const boost::posix_time::ptime&) const override
    {
        return boost::posix_time::hours(0);
    }

    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition) override
    {
        condition.wait(lock);
    }
    void WaitUntilUtc(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                      const boost::posix_time::ptime& deadline) override
    {
        Wait(
            lock, condition, [&] { return !deadline.is_special() && m_utc >= deadline; }, m_utcWaits);
    }
    void WaitUntilSteady(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                         std::chrono::nanoseconds deadline) override
    {
        Wait(
            lock, condition, [&] { return m_steady >= deadline; }, m_steadyWaits);
    }

    /// Moves both clocks forward, as time passing does.
    void Advance(std::chrono::seconds seconds)
    {
        Change(boost::posix_time::seconds(seconds.count()), seconds);
    }
    /// Lets `elapsed` pass in which the system clock is also set by `jump`,
    /// as one change.
    void AdvanceWithJump(std::chrono::seconds elapsed, std::chrono::seconds jump)
    {
        Change(boost::posix_time::seconds(elapsed.count() + jump.count()), elapsed);
    }

    std::uint64_t UtcWaits() const
    {
        std::lock_guard lock(m_mutex);
        return m_utcWaits;
    }
    std::uint64_t SteadyWaits() const
    {
        std::lock_guard lock(m_mutex);
        return m_steadyWaits;
    }
    /// Waits until more than `count` waits of the kind have begun.
    bool WaitForUtcWaits(std::uint64_t count) { return WaitForCount(m_utcWaits, count); }
    bool WaitForSteadyWaits(std::uint64_t count) { return WaitForCount(m_steadyWaits, count); }

private:
    struct Waiter
    {
        std::mutex* mutex;
        std::condition_variable* condition;
    };

    template <class Due>
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition, Due due,
              std::uint64_t& counter)
    {
        std::list<Waiter>::iterator self;
        {
            std::lock_guard guard(m_mutex);
            if (due())
            {
                return;
            }
            ++counter;
            self = m_waiters.insert(m_waiters.end(), Waiter{lock.mutex(), &condition});
            m_countChanged.notify_all();
        }
        // The caller's mutex stays held until the wait releases it, so a
        // change that notifies under it cannot slip in between.
        condition.wait(lock);
        std::lock_guard guard(m_mutex);
        m_waiters.erase(self);
    }

    void Change(boost::posix_time::time_duration utc, std::chrono::nanoseconds steady)
    {
        std::list<Waiter> waiters;
        {
            std::lock_guard guard(m_mutex);
            m_utc += utc;
            m_steady += steady;
            waiters = m_waiters;
        }
        for (const auto& waiter : waiters)
        {
            std::lock_guard guard(*waiter.mutex);
            waiter.condition->notify_all();
        }
    }

    bool WaitForCount(const std::uint64_t& counter, std::uint64_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_countChanged.wait_for(lock, std::chrono::seconds(10), [&] { return counter > count; });
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_countChanged;
    boost::posix_time::ptime m_utc;
    std::chrono::nanoseconds m_steady{1000000000000};
    std::list<Waiter> m_waiters;
    std::uint64_t m_utcWaits = 0;
    std::uint64_t m_steadyWaits = 0;
};

}  // namespace Brix::Testing
