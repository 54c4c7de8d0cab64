#pragma once

#include "database/odbc/OtlTypes.h"

namespace Brix::Common::DataDefinition::Common
{
class UTCTime;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The six fields of the message as a database date-time without fraction;
/// absent fields count 0. No time zone is applied: the columns hold UTC.
otl_datetime ToOtlDateTime(const Brix::Common::DataDefinition::Common::UTCTime& time);

/// The same for a time field that the entity may lack: without it, the
/// record's time of no value, 1900-01-01 00:00:00 (a date of zeros is no
/// date that the database takes).
otl_datetime ToOtlDateTimeOrDefault(bool present, const Brix::Common::DataDefinition::Common::UTCTime& time);

/// The message of a database date-time, all six fields set.
void ToUtcTime(const otl_datetime& source, Brix::Common::DataDefinition::Common::UTCTime& time);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
