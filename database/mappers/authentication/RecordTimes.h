#pragma once

#include "database/odbc/OtlTypes.h"

namespace Brix::Common::DataDefinition::Common
{
class UTCTime;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The six fields of the message (an unset optional field is 0) as a
/// database date-time with no fraction. No time zone is applied: the columns
/// hold UTC wall-clock values.
otl_datetime ToOtlDateTime(const Brix::Common::DataDefinition::Common::UTCTime& time);
/// The same for a time field that the entity may lack: without it, the
/// record's time of no value, 1900-01-01 00:00:00 (a date of zeros is no
/// date that the database takes).
otl_datetime ToOtlDateTimeOrDefault(bool present, const Brix::Common::DataDefinition::Common::UTCTime& time);
/// The six fields of the date-time, each marked as set.
Brix::Common::DataDefinition::Common::UTCTime ToUtcTime(const otl_datetime& time);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
