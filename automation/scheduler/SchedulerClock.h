#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Brix::Scheduler
{

/// The clocks the time scheduler reads and the waits its threads sleep in.
/// The system implementation uses the real clocks; tests give one whose time
/// they move, so due ticks and clock jumps run without real waiting.
///
/// A wait returns when `condition` is notified, when its deadline has come
/// (by this clock), or spuriously: callers re-check their state and the clock.
/// Notifying `condition` under `lock`'s mutex never gets lost.
class ISchedulerClock
{
public:
    virtual ~ISchedulerClock() = default;

    /// The system time as UTC, microsecond resolution.
    virtual boost::posix_time::ptime UtcNow() const = 0;
    /// The monotonic clock.
    virtual std::chrono::nanoseconds SteadyNow() const = 0;
    /// Local time minus UTC at the UTC time `utc`, by the C library's local
    /// time rules.
    virtual boost::posix_time::time_duration LocalOffsetAt(const boost::posix_time::ptime& utc) const = 0;

    /// Waits for a notification only.
    virtual void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition) = 0;
    /// Waits until the system time reaches `deadline` (UTC); not-a-date-time
    /// waits for a notification only.
    virtual void WaitUntilUtc(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                              const boost::posix_time::ptime& deadline) = 0;
    /// Waits until the monotonic clock reaches `deadline`.
    virtual void WaitUntilSteady(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                                 std::chrono::nanoseconds deadline) = 0;
};

using ISchedulerClockPtr = std::shared_ptr<ISchedulerClock>;

/// The real clocks of the machine.
class CSystemSchedulerClock : public ISchedulerClock
{
public:
    boost::posix_time::ptime UtcNow() const override;
    std::chrono::nanoseconds SteadyNow() const override;
    boost::posix_time::time_duration LocalOffsetAt(const boost::posix_time::ptime& utc) const override;
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition) override;
    void WaitUntilUtc(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                      const boost::posix_time::ptime& deadline) override;
    void WaitUntilSteady(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                         std::chrono::nanoseconds deadline) override;
};

}  // namespace Brix::Scheduler
