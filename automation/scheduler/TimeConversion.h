#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <string>

#include "DataDefinition/Common/utctime_protobuf.pb.h"

namespace Brix::Scheduler
{

/// The point in time of a UTCTime's fields. The date must be valid (the date
/// library's range errors otherwise); hour, minute and second are added as a
/// duration without range checks.
boost::posix_time::ptime UtcTimeToPtime(const Brix::Common::DataDefinition::Common::UTCTime& time);
/// A UTCTime with whole seconds; the fraction is dropped.
Brix::Common::DataDefinition::Common::UTCTime PtimeToUtcTime(const boost::posix_time::ptime& time);
/// The text form of logs and messages: 2030-Jan-01 10:00:00, a fraction only
/// when it is not zero, "not-a-date-time" for none.
std::string TimeText(const boost::posix_time::ptime& time);
/// The time truncated to its whole second.
boost::posix_time::ptime WholeSeconds(const boost::posix_time::ptime& time);

}  // namespace Brix::Scheduler
