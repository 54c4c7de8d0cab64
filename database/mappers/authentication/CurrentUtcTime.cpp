#include "database/mappers/authentication/CurrentUtcTime.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "database/mappers/authentication/RecordTime.h"
#include "database/reportexec/PtimeToUtcTimeChecked.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

void SetToCurrentUtcTime(Brix::Common::DataDefinition::Common::UTCTime& time)
{
    ToUtcTime(PtimeToUtcTimeChecked(boost::posix_time::second_clock::universal_time()), time);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
