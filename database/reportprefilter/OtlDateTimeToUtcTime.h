#pragma once

struct otl_datetime;

namespace Brix::Common::DataDefinition::Common
{
class UTCTime;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Copies year, month, day, hour, minute and second of a database date-time
/// into the message, marking each field as set.
void OtlDateTimeToUtcTime(const otl_datetime& source, Brix::Common::DataDefinition::Common::UTCTime& target);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
