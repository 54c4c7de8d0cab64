/*
 * Splits a report's anchor time into calendar parts and moves the start of a time range back from
 * its reference by a number of seconds, minutes, hours or days. The four unit functions differ
 * only in the microseconds per unit they pass on.
 */
#include "database/queryobjects/RelativeTimeRange.h"

#include <boost/date_time/gregorian/greg_year.hpp>

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{

namespace
{

using boost::posix_time::ptime;

// The count arrives widened to 64 bits, so 2 hours give 2 * 3600000000 = 7200000000 microseconds,
// more than 32 bits hold.
std::pair<ptime, ptime> SetStartBefore(TimePair& pair, std::int64_t n, std::int64_t unitTicks)
{
    // Saved before the assignment below overwrites it.
    const ptime previous = pair.start;
    pair.start = pair.reference.is_special()
                     ? pair.reference
                     : pair.reference - boost::posix_time::microseconds(n * unitTicks);
    return {pair.start, previous};
}

}  // namespace

CRelativeTimeRange::CRelativeTimeRange(const ptime& anchor, std::int32_t count, std::int32_t secondCount,
                                       bool firstFlag, bool secondFlag)
    : count(count), secondCount(secondCount), secondFlag(secondFlag), firstFlag(firstFlag), anchor(anchor)
{
    // A special value such as not_a_date_time has no year, month or day, so it is refused before
    // the parts are read.
    if (anchor.is_special())
        throw boost::gregorian::bad_year();
    const auto date = anchor.date();
    anchorYear = static_cast<std::uint16_t>(date.year());
    anchorMonth = static_cast<std::uint16_t>(date.month());
    anchorDay = static_cast<std::uint16_t>(date.day());
    anchorTimeOfDay = anchor.time_of_day();
}

std::pair<ptime, ptime> SetStartSecondsBefore(TimePair& pair, std::int32_t n)
{
    return SetStartBefore(pair, n, 1000000);
}

std::pair<ptime, ptime> SetStartMinutesBefore(TimePair& pair, std::int32_t n)
{
    return SetStartBefore(pair, n, 60000000);
}

std::pair<ptime, ptime> SetStartHoursBefore(TimePair& pair, std::int32_t n)
{
    return SetStartBefore(pair, n, 3600000000LL);
}

std::pair<ptime, ptime> SetStartDaysBefore(TimePair& pair, std::int32_t n)
{
    return SetStartBefore(pair, n, 86400000000LL);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
