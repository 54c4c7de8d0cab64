/*
 * Collects the already rendered clauses of one SELECT and joins them in the order SQL demands,
 * whatever order the setters were called in. Select and OrderBy accumulate across calls, while the
 * other setters replace what was there. The dialect given to ToSql affects only the hint, so the
 * parts must have been rendered for that same dialect.
 */
#include "database/dbquery/SelectQuery.h"

namespace Brix::Database::Common::DBQuery
{

namespace
{
void AppendJoined(CSqlText& target, const CSqlText& text)
{
    // Only a space is put between the parts, so callers bring their own commas: "a," and then "b"
    // give "a, b".
    if (target.IsEmpty())
        target = text;
    else
        target.AppendChar(' ').AppendSql(text);
}

void AppendClause(CSqlText& statement, const char* keyword, const CSqlText& clause)
{
    if (!clause.IsEmpty())
        statement.AppendText(keyword).AppendSql(clause);
}
}  // namespace

CSelectQuery& CSelectQuery::Select(const CSqlText& text)
{
    AppendJoined(m_select, text);
    return *this;
}

CSelectQuery& CSelectQuery::OrderBy(const CSqlText& text)
{
    AppendJoined(m_orderBy, text);
    return *this;
}

CSelectQuery& CSelectQuery::From(const CSqlText& text)
{
    m_from = text;
    return *this;
}

CSelectQuery& CSelectQuery::Where(const CSqlText& text)
{
    m_where = text;
    return *this;
}

CSelectQuery& CSelectQuery::GroupBy(const CSqlText& text)
{
    m_groupBy = text;
    return *this;
}

CSelectQuery& CSelectQuery::Paging(const CSqlText& text)
{
    m_paging = text;
    return *this;
}

CSqlText CSelectQuery::ToSql(const CSQLDialect& dialect) const
{
    CSqlText statement;
    statement.AppendText("SELECT ");
    if (m_distinct)
        statement.AppendText("DISTINCT ");
    // The select list and FROM are written without an emptiness check, so both must be set
    // beforehand.
    statement.AppendSql(m_select).AppendText(" FROM ").AppendSql(m_from);
    AppendClause(statement, " WHERE ", m_where);
    AppendClause(statement, " GROUP BY ", m_groupBy);
    AppendClause(statement, " ORDER BY ", m_orderBy);
    AppendClause(statement, " ", m_paging);
    if (m_queryHint)
        statement.AppendString(dialect.GetQueryHint());
    return statement;
}

}  // namespace Brix::Database::Common::DBQuery
