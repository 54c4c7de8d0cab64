#pragma once

#include <boost/date_time/posix_time/ptime.hpp>

struct otl_datetime;

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The date and time of `time` to the whole second, as the database's
/// date-time fields. A time that is not a date fails with the calendar's
/// range error (boost::gregorian::bad_year, a std::out_of_range); dates
/// outside the years 1400 to 9999 cannot be formed.
otl_datetime PtimeToUtcTimeChecked(const boost::posix_time::ptime& time);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
