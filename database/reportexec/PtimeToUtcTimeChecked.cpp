/*
 * Splits a ptime into its calendar and clock parts and builds the database date-time from them,
 * dropping any fraction of a second.
 */
#include "database/reportexec/PtimeToUtcTimeChecked.h"

#include <boost/date_time/gregorian/greg_year.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

otl_datetime PtimeToUtcTimeChecked(const boost::posix_time::ptime& time)
{
    // Tested first, because not-a-date and the infinities have no year, month or day to read.
    if (time.is_special())
        throw boost::gregorian::bad_year();
    const auto date = time.date();
    const auto clock = time.time_of_day();
    return otl_datetime(static_cast<int>(date.year()), static_cast<int>(date.month()),
                        static_cast<int>(date.day()), static_cast<int>(clock.hours()),
                        static_cast<int>(clock.minutes()), static_cast<int>(clock.seconds()));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
