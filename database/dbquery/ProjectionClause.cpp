/*
 * Creates the projection nodes of a query and collects them in a clause. The Make functions hand
 * back new nodes already held by a CRefPtr, so a node a caller drops is deleted with its last
 * reference. The clause methods build their nodes the same way and pass them through Add, so call
 * order alone decides the order of the rendered SQL.
 */
#include "database/dbquery/ProjectionClause.h"

namespace Brix::Database::Common::DBQuery
{

CRefPtr<CProjection> MakeProjectionColumn(const CTable* table, std::int32_t column)
{
    return CRefPtr<CProjection>(new CProjectionColumn(table, column));
}

CRefPtr<CProjection> MakeProjectionColumnAlias(const CTable* table, std::int32_t column,
                                               const std::string& alias)
{
    return MakeProjectionAlias(MakeProjectionColumn(table, column), alias);
}

CRefPtr<CProjection> MakeProjectionAlias(const CRefPtr<CProjection>& projection, const std::string& alias)
{
    return CRefPtr<CProjection>(new CProjectionAlias(projection, alias));
}

CRefPtr<CProjection> MakeProjectionCount(const CTable* table, std::int32_t column)
{
    // Plain and distinct counts share one node type; only this flag separates them, and
    // MakeProjectionCountDistinct passes true.
    return CRefPtr<CProjection>(new CProjectionCount(table, column, false));
}

CRefPtr<CProjection> MakeProjectionCountDistinct(const CTable* table, std::int32_t column)
{
    return CRefPtr<CProjection>(new CProjectionCount(table, column, true));
}

CRefPtr<CProjection> MakeProjectionRowCount()
{
    return CRefPtr<CProjection>(new CProjectionRowCount());
}

CRefPtr<CProjection> MakeProjectionMax(const CTable* table, std::int32_t column)
{
    return CRefPtr<CProjection>(new CProjectionMax(table, column));
}

CRefPtr<CProjection> MakeProjectionMin(const CTable* table, std::int32_t column)
{
    return CRefPtr<CProjection>(new CProjectionMin(table, column));
}

CRefPtr<CProjection> MakeProjectionSum(const CTable* table, std::int32_t column)
{
    return CRefPtr<CProjection>(new CProjectionSum(table, column));
}

CRefPtr<CProjection> MakeProjectionAvg(const CTable* table, std::int32_t column)
{
    return CRefPtr<CProjection>(new CProjectionAvg(table, column));
}

// Returns the concrete type rather than a CProjection reference, so the caller can still reach the
// function node's own members.
CRefPtr<CProjectionFn> MakeProjectionFn(const std::string& name)
{
    return CRefPtr<CProjectionFn>(new CProjectionFn(name));
}

CRefPtr<CProjectionFn> MakeProjectionFn()
{
    return CRefPtr<CProjectionFn>(new CProjectionFn());
}

CProjectionClause& CProjectionClause::Add(const CRefPtr<CProjection>& projection)
{
    m_list.Add(projection);
    return *this;
}

CProjectionClause& CProjectionClause::AddColumn(const CTable* table, std::int32_t column)
{
    return Add(MakeProjectionColumn(table, column));
}

CProjectionClause& CProjectionClause::AddColumns(const std::vector<ColumnEntry>& columns)
{
    // An empty alias gives a bare column. Entries {t, 1, ""} and {t, 2, "n"} append column 1 as it
    // is, then an alias node "n" over column 2. An empty vector leaves the clause unchanged.
    for (const auto& entry : columns)
        Add(entry.alias.empty() ? MakeProjectionColumn(entry.table, entry.column)
                                : MakeProjectionColumnAlias(entry.table, entry.column, entry.alias));
    return *this;
}

void CProjectionClause::AddOrderedColumn(const CTable* table, std::int32_t column, bool ascending)
{
    Add(CRefPtr<CProjection>(new CProjectionOrderedColumn(table, column, ascending)));
}

// The paging node joins the same list as other projections, so in a clause that also holds columns
// a comma would separate them.
void CProjectionClause::AddOffset(std::int64_t offset, std::int64_t rowCount)
{
    Add(CRefPtr<CProjection>(new CProjectionOffset(offset, rowCount)));
}

}  // namespace Brix::Database::Common::DBQuery
