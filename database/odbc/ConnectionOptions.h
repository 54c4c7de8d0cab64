#pragma once

#include <string>
#include <string_view>

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The bit of the MySQL-family drivers' OPTION value that stands for
/// NO_CACHE.
inline constexpr unsigned long long kNoCacheOptionBit = 1048576;

/// Whether the connection string asks the driver not to copy whole results
/// to the client (NO_CACHE or its alias STREAMRS set to a non-zero number,
/// or the NO_CACHE bit of OPTION; keys in any case). Drivers that know the
/// option then read the results of forward-only statements from the server
/// as they are fetched.
bool AsksForUncachedResults(std::string_view connectionString);

/// The connection string with "NO_CACHE=1" appended, unless it already says
/// anything about the option (NO_CACHE, STREAMRS or the OPTION bit), which
/// is kept as given. A driver that does not know the key ignores it.
std::string WithUncachedResults(std::string connectionString);

}  // namespace Brix::Database::Common::DAL::OdbcOtl
