#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/optional.hpp>
#include <memory>
#include <string>
#include <vector>

#include "automation/scheduler/CronTab.h"

namespace Brix::Scheduler
{

/// The searches over the seconds that one parsed cron expression selects.
/// Works on calendar fields only: callers convert to and from the clock the
/// expression is meant in. Const and stateless, so shared by any threads.
/// Not-a-date-time stands for no occurrence and, as a limit, for no limit.
class CCrontabScheduler
{
public:
    explicit CCrontabScheduler(std::shared_ptr<const CCronTab> cronTab);

    /// The first matching second after the second that holds `from`; none
    /// when there is none up to 2099 or when it is later than `limit`.
    boost::posix_time::ptime GetNextOccurrence(const boost::posix_time::ptime& from,
                                               const boost::posix_time::ptime& limit) const;
    /// The last matching second at or before the second that holds `at`; none
    /// when there is none down to 1970 or when it is earlier than `lowerLimit`.
    boost::posix_time::ptime GetPreviousOccurrence(const boost::posix_time::ptime& at,
                                                   const boost::posix_time::ptime& lowerLimit) const;
    /// The last matching second of all, when the year field is limited.
    boost::optional<boost::posix_time::ptime> GetLastOccurrence() const;
    /// The expression text, or "UNSET CRON".
    std::string ToString() const;

    /// The days of one month that the expression selects.
    static CCrontabFieldDayOfMonth GetDaysOfMonth(const CCronTab& cronTab, int year, int month);
    /// The days of one month on `weekday` (0 Sunday), ascending.
    static std::vector<int> GetWeekdayDays(int year, int month, int weekday);

private:
    boost::posix_time::ptime Search(const boost::posix_time::ptime& start, bool forward) const;

    std::shared_ptr<const CCronTab> m_cronTab;
};

using CCrontabSchedulerPtr = std::shared_ptr<const CCrontabScheduler>;

}  // namespace Brix::Scheduler
