/*
 * Converts between the protobuf UTCTime message and the date library's ptime, and gives ptime
 * values a text form and a whole-second form. No function here shifts a time between zones; the
 * fields are carried over as they stand.
 */
#include "automation/scheduler/TimeConversion.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace Brix::Scheduler
{

namespace pt = boost::posix_time;
namespace gr = boost::gregorian;

pt::ptime UtcTimeToPtime(const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    if (time.day() < 1 || time.day() > 31)
    {
        throw gr::bad_day_of_month();
    }
    if (time.month() < 1 || time.month() > 12)
    {
        throw gr::bad_month();
    }
    // The range checks come before the narrowing casts below: a year of 67566 cast to a 16-bit
    // unsigned short would turn into 2030 and pass as valid. A day such as February 30 gets
    // through these checks and is rejected by the date constructor.
    if (time.year() < 1400 || time.year() > 9999)
    {
        throw gr::bad_year();
    }
    const gr::date date(static_cast<unsigned short>(time.year()), static_cast<unsigned short>(time.month()),
                        static_cast<unsigned short>(time.day()));
    // An hour of 25 on January 1 gives 01:00 on January 2, since the parts are summed as
    // durations.
    return pt::ptime(date, pt::hours(time.hour()) + pt::minutes(time.minute()) + pt::seconds(time.second()));
}

Brix::Common::DataDefinition::Common::UTCTime PtimeToUtcTime(const pt::ptime& time)
{
    Brix::Common::DataDefinition::Common::UTCTime result;
    const auto date = time.date();
    const auto day = time.time_of_day();
    result.set_year(date.year());
    result.set_month(date.month());
    result.set_day(date.day());
    result.set_hour(static_cast<int>(day.hours()));
    result.set_minute(static_cast<int>(day.minutes()));
    result.set_second(static_cast<int>(day.seconds()));
    return result;
}

std::string TimeText(const pt::ptime& time)
{
    return pt::to_simple_string(time);
}

pt::ptime WholeSeconds(const pt::ptime& time)
{
    // Special values such as not_a_date_time have no date or time of day to rebuild from, so they
    // are returned unchanged. Otherwise 10:00:05.900 has 36005 total seconds and becomes 10:00:05.
    if (time.is_special())
    {
        return time;
    }
    return pt::ptime(time.date(), pt::seconds(time.time_of_day().total_seconds()));
}

}  // namespace Brix::Scheduler
