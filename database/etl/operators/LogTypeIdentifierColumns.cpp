/*
 * Keeps the identifier columns per log type in one table that is built on first use and then only
 * read. Lookups go through IdentifierColumnsOf, which builds the table if needed.
 */
#include "database/etl/operators/LogTypeIdentifierColumns.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::vector<IdentifierColumn>& ClearColumnList(IdentifierColumnTable& table, std::int32_t logType)
{
    // Indexing creates a missing entry. Map references stay valid when other log types are added
    // later.
    auto& columns = table[logType];
    columns.clear();
    return columns;
}

const IdentifierColumnTable& LogTypeIdentifierColumns()
{
    // A function-local static is built once, other first users waiting.
    static const IdentifierColumnTable table = []
    {
        IdentifierColumnTable built;
        BuildLogTypeIdentifierColumns(built);
        return built;
    }();
    return table;
}

const std::vector<IdentifierColumn>& IdentifierColumnsOf(std::int32_t logType)
{
    // Static, so that the reference returned for an unknown log type outlives the call.
    static const std::vector<IdentifierColumn> none;
    const auto& table = LogTypeIdentifierColumns();
    const auto found = table.find(logType);
    return found == table.end() ? none : found->second;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
