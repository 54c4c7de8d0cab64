/*
 * Converts times between the protobuf message and the database type field by field, in both
 * directions, without shifting any value.
 */
#include "database/mappers/authentication/RecordTimes.h"

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/reportprefilter/OtlDateTimeToUtcTime.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

otl_datetime ToOtlDateTime(const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    // The last two arguments are the fraction and its precision, both zero, so times are kept to
    // whole seconds.
    return otl_datetime(time.year(), time.month(), time.day(), time.hour(), time.minute(), time.second(), 0,
                        0);
}

otl_datetime ToOtlDateTimeOrDefault(bool present, const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    // The message is read only when present; otherwise the default-constructed time stands in.
    return present ? ToOtlDateTime(time) : otl_datetime();
}

Brix::Common::DataDefinition::Common::UTCTime ToUtcTime(const otl_datetime& time)
{
    Brix::Common::DataDefinition::Common::UTCTime result;
    OtlDateTimeToUtcTime(time, result);
    return result;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
