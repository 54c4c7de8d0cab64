#pragma once

// Texts and numbers that the cleanup's statements share: bind-placeholder
// lists of multi-row inserts, DELETE ... IN statements, the one-line text of
// a database error, elapsed wall-clock milliseconds and the old-log cut-off.
// Pure functions; nothing here touches the database.

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <string>
#include <vector>

class otl_exception;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// "(:0_1<t>,...,:c-1_1<t>),...,(...);" for rows rows of columns columns,
/// every column with typeSuffix; empty for 0 rows; "()" rows for 0 columns.
std::string BuildValuesListOfPairs(std::uint64_t rows, std::uint64_t columns, const std::string& typeSuffix);
/// The same with column j taking typeSuffixes[j].
std::string BuildValuesList(std::uint64_t rows, const std::vector<std::string>& typeSuffixes);
std::string BuildTwoColumnValuesList(std::uint64_t rows, const std::string& firstSuffix,
                                     const std::string& secondSuffix);

/// "DELETE FROM table WHERE column IN (v1, v2, ...)"; table and column are
/// the caller's own fixed names, inserted unchanged.
std::string BuildDeleteInStatement(const std::string& table, const std::string& column,
                                   const std::vector<std::int64_t>& values);

/// "Error message: ... (code)SQL that caused the error: ....SQLSTATE message:
/// ....The variable that caused the error: ...." with malformed UTF-8 dropped.
std::string FormatOtlException(const otl_exception& error);

/// Whole milliseconds since start, a wall-clock time point in nanoseconds
/// since the epoch (as NowNs gives it).
std::int64_t GetElapsedMs(std::int64_t startNs);
std::int64_t NowNs();

/// The current UTC date and time in whole seconds, days days earlier.
boost::posix_time::ptime GetUtcNowMinusDays(std::uint32_t days);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
