/*
 * Fills a protobuf time message from the system clock, read as UTC and passed through the checked
 * conversion.
 */
#include "database/mappers/authentication/CurrentUtcTime.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/mappers/authentication/RecordTimes.h"
#include "database/reportexec/PtimeToUtcTimeChecked.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

void SetToCurrentUtcTime(Brix::Common::DataDefinition::Common::UTCTime& time)
{
    // second_clock drops the fraction: 12:00:05.9 becomes 12:00:05.
    time = ToUtcTime(PtimeToUtcTimeChecked(boost::posix_time::second_clock::universal_time()));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
