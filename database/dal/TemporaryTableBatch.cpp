/*
 * Produces the VALUES lists of multi-row inserts and splits a row count into the statements needed
 * to insert it.
 */
#include "database/dal/TemporaryTableBatch.h"

#include <algorithm>

namespace Brix::Database::Common::DAL::OdbcOtl
{

std::string BuildInsertValuesList(std::uint64_t rows, const std::vector<std::string>& columnTags)
{
    std::string list;
    std::uint64_t perRow = 0;
    for (const auto& tag : columnTags)
        perRow += tag.size() + 10;
    // Only the reservation is capped at 4096; a longer list still grows past it.
    list.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(perRow * rows, 4096)));
    for (std::uint64_t row = 1; row <= rows; ++row)
    {
        list += "(";
        for (std::size_t column = 0; column < columnTags.size(); ++column)
        {
            if (column != 0)
                list += ",";
            // Columns count from 0 and rows from 1: two rows of one column tagged <int> give
            // "(:0_1<int>),(:0_2<int>);". Zero rows give an empty string.
            list += ":" + std::to_string(column) + "_" + std::to_string(row) + columnTags[column];
        }
        list += row == rows ? ");" : "),";
    }
    return list;
}

std::vector<InsertStatementPlan> PlanInsertStatements(std::uint64_t count, std::uint64_t rowsPerBatch)
{
    std::vector<InsertStatementPlan> plans;
    // With 100 rows per batch, 250 rows give {100, 200} and {50, 50}: the rows in one statement,
    // then the rows covered in total. A count of 0 gives no plan. rowsPerBatch must not be 0, as
    // it is the divisor.
    const std::uint64_t rest = count % rowsPerBatch;
    if (count >= rowsPerBatch)
        plans.push_back({rowsPerBatch, count - rest});
    if (rest > 0)
        plans.push_back({rest, rest});
    return plans;
}

CTemporaryTableBatch::CTemporaryTableBatch(otl_connect& connection, DatabaseType databaseType,
                                           std::uint64_t rowsPerBatch)
    : m_connection(connection), m_databaseType(databaseType), m_rowsPerBatch(rowsPerBatch)
{
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
