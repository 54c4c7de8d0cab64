/*
 * Copies the six date and time fields into the message as they are, with no range check and no
 * time zone shift.
 */
#include "database/reportprefilter/OtlDateTimeToUtcTime.h"

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void OtlDateTimeToUtcTime(const otl_datetime& source, Brix::Common::DataDefinition::Common::UTCTime& target)
{
    // Values the target already held in these fields are overwritten.
    target.set_year(source.year);
    target.set_month(source.month);
    target.set_day(source.day);
    target.set_hour(source.hour);
    target.set_minute(source.minute);
    target.set_second(source.second);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
