#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/etl/operators/ScanSupport.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class IExecutorEngine;

/// An identifier list as a few conditions: the single identifiers, the
/// ranges (low < high) and the identifiers inside the ranges that are not
/// in the list.
struct IdIntervals
{
    std::vector<std::int32_t> singles;
    std::vector<std::int32_t> exclusions;
    std::vector<IdRange> ranges;
};

/// Merges the runs of consecutive identifiers, nearest gaps first, until at
/// most the limit of runs remain (the first merge is always made when there
/// are two runs); the identifiers in merged gaps become exclusions. Throws
/// "CWhereClause(): compute empty interval from list of 0 items." for no ids.
IdIntervals ComputeIntervals(const std::set<std::int32_t>& ids, std::size_t rangeLimit);

/// Restricts a scan's query to the identifiers of columns of the blocks of
/// operators that ran before it: a condition text that follows the query's
/// own WHERE clause (" AND ..."), or one long list in a temporary table.
class CWhereClause
{
public:
    struct Pair
    {
        std::shared_ptr<AbstractTable> table;
        std::string column;
    };

    /// The condition of every pair with rows: an in-list up to 1000 values,
    /// compressed into at most 25 ranges and singles above.
    void BuildCondition();
    /// One pair with at least 50 values goes into the temporary table
    /// "_tmp_" + table name; fewer give an in-list; several pairs or no
    /// table name give BuildCondition.
    void BuildWithTemporaryTable(IExecutorEngine& engine, const std::string& tableName);

    std::vector<Pair> pairs;
    std::string conditionText;
    std::string temporaryTableName;
};

/// The 32-bit values of a column of the table, in row order.
std::vector<std::int32_t> ColumnIdValues(AbstractTable& table, const std::string& column);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
