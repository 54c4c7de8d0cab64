#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <utility>

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{

/// A relative-time request of a report (the last n units) with the anchor
/// time it is computed from, split into calendar parts. A plain value.
class CRelativeTimeRange
{
public:
    /// Throws boost::gregorian::bad_year ("Year is out of valid range:
    /// 1400..9999") for an anchor that is a special value. The flags are
    /// stored second flag first.
    CRelativeTimeRange(const boost::posix_time::ptime& anchor, std::int32_t count, std::int32_t secondCount,
                       bool firstFlag, bool secondFlag);

    std::int32_t count;
    /// -1 when the request has none.
    std::int32_t secondCount;
    bool secondFlag;
    bool firstFlag;
    boost::posix_time::ptime anchor;
    std::uint16_t anchorYear;
    std::uint16_t anchorMonth;
    std::uint16_t anchorDay;
    boost::posix_time::time_duration anchorTimeOfDay;
};

/// A reference point and the start point of a time range.
struct TimePair
{
    boost::posix_time::ptime reference;
    boost::posix_time::ptime start;
};

/// Each sets the pair's start to n units before its reference (after it for
/// a negative n; the reference itself when that is a special value) and
/// returns (new start, previous start). Nothing beyond the 64-bit tick range
/// is guarded.
std::pair<boost::posix_time::ptime, boost::posix_time::ptime> SetStartSecondsBefore(TimePair& pair,
                                                                                    std::int32_t n);
std::pair<boost::posix_time::ptime, boost::posix_time::ptime> SetStartMinutesBefore(TimePair& pair,
                                                                                    std::int32_t n);
std::pair<boost::posix_time::ptime, boost::posix_time::ptime> SetStartHoursBefore(TimePair& pair,
                                                                                  std::int32_t n);
std::pair<boost::posix_time::ptime, boost::posix_time::ptime> SetStartDaysBefore(TimePair& pair,
                                                                                 std::int32_t n);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
