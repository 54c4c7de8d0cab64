#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/dbquery/Projection.h"

namespace Brix::Database::Common::DBQuery
{

CRefPtr<CProjection> MakeProjectionColumn(const CTable* table, std::int32_t column);
/// An alias over a new column; the alias holds the column's only reference.
CRefPtr<CProjection> MakeProjectionColumnAlias(const CTable* table, std::int32_t column,
                                               const std::string& alias);
CRefPtr<CProjection> MakeProjectionAlias(const CRefPtr<CProjection>& projection, const std::string& alias);
CRefPtr<CProjection> MakeProjectionCount(const CTable* table, std::int32_t column);
CRefPtr<CProjection> MakeProjectionCountDistinct(const CTable* table, std::int32_t column);
CRefPtr<CProjection> MakeProjectionRowCount();
CRefPtr<CProjection> MakeProjectionMax(const CTable* table, std::int32_t column);
CRefPtr<CProjection> MakeProjectionMin(const CTable* table, std::int32_t column);
CRefPtr<CProjection> MakeProjectionSum(const CTable* table, std::int32_t column);
CRefPtr<CProjection> MakeProjectionAvg(const CTable* table, std::int32_t column);
/// A function with that name (or none), no table, column 0 and no arguments.
CRefPtr<CProjectionFn> MakeProjectionFn(const std::string& name);
CRefPtr<CProjectionFn> MakeProjectionFn();

/// The projections of one clause of a query (select list, GROUP BY, ORDER BY
/// or paging), rendered in the order they were added, separated by ",".
class CProjectionClause
{
public:
    /// One select-list column: its table, column number and alias (empty for none).
    struct ColumnEntry
    {
        const CTable* table;
        std::int32_t column;
        std::string alias;
    };

    CProjectionClause() = default;
    CProjectionClause(const CProjectionClause&) = delete;
    CProjectionClause& operator=(const CProjectionClause&) = delete;

    /// Appends the projection (a null one fails only when rendered).
    CProjectionClause& Add(const CRefPtr<CProjection>& projection);
    CProjectionClause& AddColumn(const CTable* table, std::int32_t column);
    CProjectionClause& AddColumns(const std::vector<ColumnEntry>& columns);
    void AddOrderedColumn(const CTable* table, std::int32_t column, bool ascending);
    /// The paging clause; a row count of -1 sets no row limit.
    void AddOffset(std::int64_t offset, std::int64_t rowCount);

    CSqlText ToSQLString(const CSQLDialect& dialect) const { return m_list.ToSQLString(dialect); }
    std::size_t Size() const { return m_list.Size(); }

private:
    CProjectionList m_list;
};

}  // namespace Brix::Database::Common::DBQuery
