#pragma once

#include "DataDefinition/Common/utctime_protobuf.pb.h"

namespace Brix::Testing
{

/// The UTC calendar time with every field set, the time of day included.
inline Common::DataDefinition::Common::UTCTime MakeUtcTime(int year, int month, int day, int hour = 0,
                                                           int minute = 0, int second = 0)
{
    Common::DataDefinition::Common::UTCTime time;
    time.set_year(year);
    time.set_month(month);
    time.set_day(day);
    time.set_hour(hour);
    time.set_minute(minute);
    time.set_second(second);
    return time;
}

}  // namespace Brix::Testing
