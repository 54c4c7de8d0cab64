#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl
{
class COtlNocommitLobStream;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Reads a 16-byte device uuid and gives its lower-case text.
std::string ReadDeviceUuid(COtlNocommitLobStream& stream);
/// Reads a date-time as a UTC time point in whole seconds; a date outside
/// the date library's range (years 1400 to 9999, a day the month has)
/// throws its range error.
boost::posix_time::ptime ReadOccurred(COtlNocommitLobStream& stream);
/// The current UTC time cut to whole seconds.
boost::posix_time::ptime CurrentOccurred();

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
