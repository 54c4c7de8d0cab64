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
/// with waits that wake when they do. It notes which change of the clocks
/// each wait began after, so a test can wait until a scheduler thread has
/// done all that the last change made due and sleeps again.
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
            lock, condition, [&] { return !deadline.is_special() && m_utc >= deadline; }, m_utcWaitChange);
    }
    void WaitUntilSteady(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                         std::chrono::nanoseconds deadline) override
    {
        Wait(
            lock, condition, [&] { return m_steady >= deadline; }, m_steadyWaitChange);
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

    /// Waits until the timer thread sleeps again after the last change: a
    /// wait on the system clock has begun since, so nothing is due.
    bool SettleTimers() { return Settle(m_utcWaitChange); }
    /// Waits until the clock watch sleeps again after the last change.
    bool SettleWatch() { return Settle(m_steadyWaitChange); }

private:
    struct Waiter
    {
        std::mutex* mutex;
        std::condition_variable* condition;
    };

    template <class Due>
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition, Due due,
              std::uint64_t& beganAfterChange)
    {
        std::list<Waiter>::iterator self;
        {
            std::lock_guard guard(m_mutex);
            if (due())
            {
                return;
            }
            beganAfterChange = m_changes;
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
            ++m_changes;
            waiters = m_waiters;
        }
        for (const auto& waiter : waiters)
        {
            std::lock_guard guard(*waiter.mutex);
            waiter.condition->notify_all();
        }
    }

    bool Settle(const std::uint64_t& beganAfterChange)
    {
        std::unique_lock lock(m_mutex);
        return m_countChanged.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return beganAfterChange == m_changes; });
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_countChanged;
    boost::posix_time::ptime m_utc;
    std::chrono::nanoseconds m_steady{1000000000000};
    std::list<Waiter> m_waiters;
    // Changes so far, and the change after which the latest wait of each
    // kind began (none before the first wait).
    std::uint64_t m_changes = 0;
    std::uint64_t m_utcWaitChange = ~std::uint64_t{0};
    std::uint64_t m_steadyWaitChange = ~std::uint64_t{0};
};

}  // namespace Brix::Testing
