#pragma once

#include <ctime>

#include "DataDefinition/Common/utctime_protobuf.pb.h"

namespace Brix::Common::Module
{

/// The UTC calendar time of `seconds` since the epoch, to the second.
inline DataDefinition::Common::UTCTime ToUtcTime(std::time_t seconds)
{
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    DataDefinition::Common::UTCTime time;
    time.set_year(parts.tm_year + 1900);
    time.set_month(parts.tm_mon + 1);
    time.set_day(parts.tm_mday);
    time.set_hour(parts.tm_hour);
    time.set_minute(parts.tm_min);
    time.set_second(parts.tm_sec);
    return time;
}

}  // namespace Brix::Common::Module
