/*
 * Turns the identifiers found in earlier result tables into a restriction for a later query.
 * ColumnIdValues reads a column, and its values become a plain list, a compressed condition made
 * by ComputeIntervals, or the content of a temporary table. Conditions are appended to
 * conditionText, while the temporary table path sets only temporaryTableName, so a caller has to
 * look at both.
 */
#include "database/etl/operators/WhereClause.h"

#include <stdexcept>

#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

constexpr std::size_t kMaxInListIds = 1000;
constexpr std::size_t kRangeLimit = 25;
constexpr std::size_t kTemporaryTableIds = 50;

// An in-list of up to 1000 ids; above, the sorted distinct ids as ranges,
// singles and exclusions, the exclusions dropped when they and the singles
// would list more than 1000 ids.
std::string CompressedCondition(const std::string& column, const std::vector<std::int32_t>& values)
{
    // The size counts duplicates: 1001 copies of one id take the interval path and end as one
    // single.
    if (values.size() <= kMaxInListIds)
        return BuildIdFilter(column, {}, values, {});
    IdIntervals intervals =
        ComputeIntervals(std::set<std::int32_t>(values.begin(), values.end()), kRangeLimit);
    // Without exclusions the ranges also match ids that are not in the list, so the condition may
    // let extra rows through.
    if (intervals.exclusions.size() + intervals.singles.size() > kMaxInListIds)
        intervals.exclusions.clear();
    return BuildIdFilter(column, intervals.ranges, intervals.singles, intervals.exclusions);
}

}  // namespace

IdIntervals ComputeIntervals(const std::set<std::int32_t>& ids, std::size_t rangeLimit)
{
    if (ids.empty())
        throw std::runtime_error("CWhereClause(): compute empty interval from list of " +
                                 std::to_string(ids.size()) + " items.");
    std::vector<IdRange> runs;
    for (const std::int32_t id : ids)
    {
        // The sum is made in 64 bits because adding 1 to the largest 32-bit id would overflow.
        if (!runs.empty() && static_cast<std::int64_t>(runs.back().second) + 1 == id)
            runs.back().second = id;
        else
            runs.emplace_back(id, id);
    }
    IdIntervals result;
    if (runs.size() > 1)
    {
        // Ids 1, 2, 3, 5, 6, 20 form the runs 1-3, 5-6 and 20 with gaps 2 and 14. Merging gap 2
        // gives the range 1-6 with exclusion 4 and the single 20, and two runs are within a limit
        // of 25.
        std::set<std::int64_t> gaps;
        for (std::size_t i = 1; i < runs.size(); ++i)
            gaps.insert(static_cast<std::int64_t>(runs[i].first) - runs[i - 1].second);
        // The set yields the gaps in rising order, so the fewest missing ids are taken in first.
        // The widest gap joins all runs into one.
        for (const std::int64_t gap : gaps)
        {
            std::vector<IdRange> merged{runs.front()};
            for (std::size_t i = 1; i < runs.size(); ++i)
            {
                IdRange& last = merged.back();
                if (static_cast<std::int64_t>(runs[i].first) - last.second <= gap)
                {
                    for (std::int64_t x = static_cast<std::int64_t>(last.second) + 1; x < runs[i].first; ++x)
                        result.exclusions.push_back(static_cast<std::int32_t>(x));
                    last.second = runs[i].second;
                }
                else
                    merged.push_back(runs[i]);
            }
            runs = std::move(merged);
            if (runs.size() == 1 || runs.size() <= rangeLimit)
                break;
        }
    }
    for (const IdRange& run : runs)
    {
        if (run.first == run.second)
            result.singles.push_back(run.first);
        else
            result.ranges.push_back(run);
    }
    return result;
}

std::vector<std::int32_t> ColumnIdValues(AbstractTable& table, const std::string& column)
{
    const auto index = static_cast<std::uint64_t>(table.getColumnIndex(column));
    const auto& dictionary =
        dynamic_cast<const BaseDictionary<std::int32_t>&>(*table.getDictionary(index, 0));
    std::vector<std::int32_t> values;
    values.reserve(table.getRowCount());
    for (std::uint64_t row = 0; row < table.getRowCount(); ++row)
        values.push_back(dictionary.getValueForCode(table.getCode(index, row)));
    return values;
}

void CWhereClause::BuildCondition()
{
    std::vector<std::string> conditions;
    for (const Pair& pair : pairs)
    {
        // An empty table adds no condition, so it leaves the query unrestricted; it does not make
        // it match nothing.
        if (pair.table->getRowCount() == 0)
            continue;
        conditions.push_back(CompressedCondition(pair.column, ColumnIdValues(*pair.table, pair.column)));
    }
    for (const auto& condition : conditions)
        conditionText += " AND " + condition;
}

void CWhereClause::BuildWithTemporaryTable(IExecutorEngine& engine, const std::string& tableName)
{
    if (pairs.size() != 1 || tableName.empty())
    {
        BuildCondition();
        return;
    }
    const Pair& pair = pairs.front();
    if (pair.table->getRowCount() == 0)
        return;
    const std::vector<std::int32_t> values = ColumnIdValues(*pair.table, pair.column);
    // Duplicates count here too, since the values are taken row by row.
    if (values.size() < kTemporaryTableIds)
    {
        conditionText += " AND " + BuildIdFilter(pair.column, {}, values, {});
        return;
    }
    temporaryTableName = FillIdTemporaryTable(engine, tableName, "id", values);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
