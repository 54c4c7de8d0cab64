/*
 * Turns lists of identifiers into parameterised multi-row inserts and into index ranges. An insert
 * is first planned as at most two steps, then each step gets its own statement text and stream,
 * and the identifiers are written in list order across the steps.
 */
#include "database/etl/mappers/ETLSqlHelpers.h"

#include <stdexcept>

#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::vector<IdInsertStep> PlanIdInserts(std::size_t count)
{
    std::vector<IdInsertStep> steps;
    // With 120 identifiers this gives 2 fifties and a rest of 20, so the steps are {50, 2} and
    // {20, 1}.
    const auto fifties = static_cast<std::int32_t>(count / kIdsPerInsertStatement);
    const auto rest = static_cast<std::int32_t>(count % kIdsPerInsertStatement);
    if (fifties > 0)
        steps.push_back({kIdsPerInsertStatement, fifties});
    if (rest > 0)
        steps.push_back({rest, 1});
    return steps;
}

std::string BuildIdInsertStatement(const std::string& target, std::int32_t groups)
{
    std::string sql = "insert into " + target + " values";
    for (std::int32_t k = 1; k <= groups; ++k)
    {
        if (k > 1)
            sql += ",";
        sql += "(:i" + std::to_string(k) + "<int>)";
    }
    sql += ";";
    return sql;
}

void InsertIdsIntoTable(otl_connect& connection, const std::vector<std::int32_t>& ids,
                        const std::string& target)
{
    // Runs on across the steps, so the remainder statement starts where the fifties stopped.
    std::size_t next = 0;
    for (const IdInsertStep& step : PlanIdInserts(ids.size()))
    {
        const std::string sql = BuildIdInsertStatement(target, step.groups);
        // A buffer of as many rows as the statement has groups: the fifties
        // travel as array executions of up to 50 rows, 2,500 identifiers each.
        otl_nocommit_stream stream(step.groups, sql.c_str(), connection);
        const std::size_t end =
            next + static_cast<std::size_t>(step.groups) * static_cast<std::size_t>(step.rows);
        for (; next < end; ++next)
            stream << static_cast<int>(ids[next]);
        // Sends what is still buffered: a remainder step writes a single row, which does not fill
        // a buffer of, say, 20 rows.
        stream.close();
    }
}

std::vector<BatchRange> SplitIntoBatchRanges(const std::vector<std::int64_t>& values, std::int32_t size)
{
    if (size < 1)
        throw std::invalid_argument("SplitIntoBatchRanges: the batch size must be greater than 0");
    std::vector<BatchRange> ranges;
    const auto count = static_cast<std::int64_t>(values.size());
    // Seven values in batches of 3 give [0,3), [3,6) and [6,7). The 64-bit counter keeps begin +
    // size from overflowing near the 32-bit limit.
    for (std::int64_t begin = 0; begin < count; begin += size)
        ranges.emplace_back(static_cast<std::int32_t>(begin),
                            static_cast<std::int32_t>(count - begin > size ? begin + size : count));
    return ranges;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
