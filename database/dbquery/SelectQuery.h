#pragma once

#include "database/dbquery/SQLDialect.h"
#include "database/dbquery/SqlText.h"

namespace Brix::Database::Common::DBQuery
{

/// Puts the rendered parts of one SELECT together: "SELECT " [DISTINCT]
/// list " FROM " from [WHERE] [GROUP BY] [ORDER BY] [paging] [hint]. It
/// renders no node itself; the result still carries the parts' value
/// fragments for a bind collector.
class CSelectQuery
{
public:
    /// Appends to the select list, one space after what it holds already.
    CSelectQuery& Select(const CSqlText& text);
    /// Appends to the ORDER BY list, one space after what it holds already.
    CSelectQuery& OrderBy(const CSqlText& text);
    CSelectQuery& From(const CSqlText& text);
    CSelectQuery& Where(const CSqlText& text);
    CSelectQuery& GroupBy(const CSqlText& text);
    CSelectQuery& Paging(const CSqlText& text);
    void SetDistinct(bool distinct) { m_distinct = distinct; }
    /// Appends the dialect's query hint at the end.
    void SetQueryHint(bool queryHint) { m_queryHint = queryHint; }

    /// The statement for the dialect; a clause is written when its text holds
    /// a fragment.
    CSqlText ToSql(const CSQLDialect& dialect) const;

private:
    bool m_distinct = false;
    bool m_queryHint = false;
    CSqlText m_select;
    CSqlText m_from;
    CSqlText m_where;
    CSqlText m_groupBy;
    CSqlText m_orderBy;
    CSqlText m_paging;
};

}  // namespace Brix::Database::Common::DBQuery
