#pragma once

#include <boost/date_time/posix_time/ptime.hpp>

#include "DataDefinition/Common/utctime_protobuf.pb.h"

namespace Brix::Common::Request
{

/// The point in time of a schema UTC time: midnight of its date plus
/// hour × 3600 + minute × 60 + second seconds (the negative of the absolute
/// parts when any part is negative; not limited to one day). Year, month and
/// day are taken modulo 65536, then checked by the calendar, which throws
/// std::out_of_range "Day of month value is out of range 1..31", "Month number
/// is out of range 1..12", "Year is out of valid range: 1400..9999" or "Day of
/// month is not valid for year".
boost::posix_time::ptime ToPointInTime(const DataDefinition::Common::UTCTime& time);

}  // namespace Brix::Common::Request
