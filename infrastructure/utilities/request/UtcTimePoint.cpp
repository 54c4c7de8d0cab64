/*
 * Turns a schema UTC time into a Boost time point by adding one signed count of seconds to
 * midnight of its date.
 */
#include "infrastructure/utilities/request/UtcTimePoint.h"

#include <cstdint>
#include <cstdlib>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace Brix::Common::Request
{

boost::posix_time::ptime ToPointInTime(const DataDefinition::Common::UTCTime& time)
{
    const boost::gregorian::date date(static_cast<std::uint16_t>(time.year()),
                                      static_cast<std::uint16_t>(time.month()),
                                      static_cast<std::uint16_t>(time.day()));
    // Held in 64 bits so that a large hour times 3600 does not overflow a 32-bit product.
    const std::int64_t hour = time.hour();
    const std::int64_t minute = time.minute();
    const std::int64_t second = time.second();
    std::int64_t offset = 0;
    // One negative part makes the whole offset negative: -1:30:00 gives -(3600 + 1800) = -5400
    // seconds, which is 22:30 on the day before.
    if (hour < 0 || minute < 0 || second < 0)
        offset = -(std::llabs(hour) * 3600 + std::llabs(minute) * 60 + std::llabs(second));
    else
        offset = hour * 3600 + minute * 60 + second;
    return boost::posix_time::ptime(date, boost::posix_time::seconds(offset));
}

}  // namespace Brix::Common::Request
