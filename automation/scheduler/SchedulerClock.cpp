/*
 * Reads the machine's clocks and puts threads to sleep on a lock and condition that the caller
 * owns; it keeps no state of its own.
 */
#include "automation/scheduler/SchedulerClock.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <ctime>

namespace Brix::Scheduler
{

namespace pt = boost::posix_time;

pt::ptime CSystemSchedulerClock::UtcNow() const
{
    return pt::microsec_clock::universal_time();
}

// Counts from the steady clock's own epoch, so the value is good for differences and for
// WaitUntilSteady, not as a date.
std::chrono::nanoseconds CSystemSchedulerClock::SteadyNow() const
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

pt::time_duration CSystemSchedulerClock::LocalOffsetAt(const pt::ptime& utc) const
{
    // A special time has no time_t value to look up.
    if (utc.is_special())
    {
        return pt::seconds(0);
    }
    const std::time_t seconds = pt::to_time_t(utc);
    std::tm local{};
    // Fills tm_gmtoff with the seconds east of UTC at that moment, daylight saving included: 3600
    // for one hour ahead.
    localtime_r(&seconds, &local);
    return pt::seconds(local.tm_gmtoff);
}

void CSystemSchedulerClock::Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition)
{
    condition.wait(lock);
}

void CSystemSchedulerClock::WaitUntilUtc(std::unique_lock<std::mutex>& lock,
                                         std::condition_variable& condition, const pt::ptime& deadline)
{
    // Infinities are special too, so they also wait without a deadline.
    if (deadline.is_special())
    {
        condition.wait(lock);
        return;
    }
    // The system clock counts from 1970, so the distance from that date is its time point.
    const auto sinceEpoch = deadline - pt::ptime(boost::gregorian::date(1970, 1, 1));
    condition.wait_until(lock, std::chrono::system_clock::time_point(
                                   std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                       std::chrono::microseconds(sinceEpoch.total_microseconds()))));
}

void CSystemSchedulerClock::WaitUntilSteady(std::unique_lock<std::mutex>& lock,
                                            std::condition_variable& condition,
                                            std::chrono::nanoseconds deadline)
{
    condition.wait_until(lock,
                         std::chrono::steady_clock::time_point(
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
}

}  // namespace Brix::Scheduler
