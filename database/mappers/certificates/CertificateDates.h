#pragma once

#include <cstdint>

#include "database/odbc/OtlTypes.h"

namespace Brix::Common::DataDefinition::Common
{
class UTCTime;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The time as a database date-time, whole seconds.
otl_datetime UtcTimeToOtlDateTime(const Brix::Common::DataDefinition::Common::UTCTime& time);
/// Seconds since 1970-01-01 UTC of the time, validated as the Gregorian date
/// library validates it: out-of-range fields and days beyond the month's
/// length throw the library's exceptions ("Day of month is not valid for
/// year" for 2023-02-29).
std::int64_t UtcTimeToUnixSeconds(const Brix::Common::DataDefinition::Common::UTCTime& time);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
