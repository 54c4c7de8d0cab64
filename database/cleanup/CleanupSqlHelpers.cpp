/*
 * Builds the cleanup's SQL fragments, renders database errors as text and supplies its clock
 * values. The placeholder builders all end in BuildInsertValuesList and differ only in how the
 * column suffixes are passed. A measurement takes NowNs as its start and hands that value to
 * GetElapsedMs.
 */
#include "database/cleanup/CleanupSqlHelpers.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/format.hpp>

#include <chrono>

#include "database/dal/TemporaryTableBatch.h"
#include "database/odbc/OtlTypes.h"
#include "database/odbc/TextConversion.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

std::string BuildValuesListOfPairs(std::uint64_t rows, std::uint64_t columns, const std::string& typeSuffix)
{
    return BuildValuesList(rows, std::vector<std::string>(columns, typeSuffix));
}

std::string BuildValuesList(std::uint64_t rows, const std::vector<std::string>& typeSuffixes)
{
    return BuildInsertValuesList(rows, typeSuffixes);
}

std::string BuildTwoColumnValuesList(std::uint64_t rows, const std::string& firstSuffix,
                                     const std::string& secondSuffix)
{
    return BuildValuesList(rows, {firstSuffix, secondSuffix});
}

std::string BuildDeleteInStatement(const std::string& table, const std::string& column,
                                   const std::vector<std::int64_t>& values)
{
    // Integers are written as plain digits, so they need neither quoting nor binding: 3 and 7 give
    // "3, 7". An empty list would leave "IN ()", which SQL Server and MySQL reject, so callers
    // pass at least one value.
    std::string list;
    for (const std::int64_t value : values)
    {
        if (!list.empty())
            list += ", ";
        list += std::to_string(value);
    }
    return (boost::format("DELETE FROM %1% WHERE %2% IN (%3%)") % table % column % list).str();
}

std::string FormatOtlException(const otl_exception& error)
{
    // Each text taken from the error is filtered separately; the numeric code is simply converted.
    return "Error message: " + DropInvalidUtf8(error.msg) + " (" + std::to_string(error.code) + ")" +
           "SQL that caused the error: " + DropInvalidUtf8(error.stm_text) + "." +
           "SQLSTATE message: " + DropInvalidUtf8(error.sqlstate) + "." +
           "The variable that caused the error: " + DropInvalidUtf8(error.var_info) + ".";
}

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t GetElapsedMs(std::int64_t startNs)
{
    // Integer division drops the fraction: 1,999,999 ns count as 1 ms.
    return (NowNs() - startNs) / 1000000;
}

boost::posix_time::ptime GetUtcNowMinusDays(std::uint32_t days)
{
    // The subtraction works on UTC, so the time of day stays the same and no daylight-saving shift
    // enters.
    return boost::posix_time::second_clock::universal_time() - boost::gregorian::days(days);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
