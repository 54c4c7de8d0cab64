/*
 * Converts the protobuf UTC time into the database's date-time type and into Unix seconds; only
 * the second conversion checks that the date exists.
 */
#include "database/mappers/certificates/CertificateDates.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdlib>

#include "DataDefinition/Common/utctime_protobuf.pb.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

otl_datetime UtcTimeToOtlDateTime(const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    return otl_datetime(time.year(), time.month(), time.day(), time.hour(), time.minute(), time.second());
}

std::int64_t UtcTimeToUnixSeconds(const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    // The date constructor validates day, month, year and the month's length.
    const boost::gregorian::date date(static_cast<unsigned short>(time.year()),
                                      static_cast<unsigned short>(time.month()),
                                      static_cast<unsigned short>(time.day()));
    std::int64_t seconds =
        std::int64_t{time.hour()} * 3600 + std::int64_t{time.minute()} * 60 + time.second();
    // One negative field makes the whole time of day negative, with the magnitudes added: hour -1
    // with minute 30 gives -5400, not -1800.
    if (time.hour() < 0 || time.minute() < 0 || time.second() < 0)
        seconds = -(std::int64_t{std::abs(time.hour())} * 3600 + std::int64_t{std::abs(time.minute())} * 60 +
                    std::abs(time.second()));
    const boost::posix_time::ptime moment(date, boost::posix_time::seconds(seconds));
    // For 1970-01-02 00:01:05 this is 86400 + 65 = 86465; moments before 1970 give negative
    // results.
    return (moment - boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1))).total_seconds();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
