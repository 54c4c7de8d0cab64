/*
 * Renders the expression nodes of a query into SQL text. A node stores its parts when built and
 * resolves them in ToSQLString: column numbers become names through the table, and nodes that wrap
 * others render their children with the same dialect and add text around the result. Null tables
 * and children are accepted at construction and raise std::logic_error only on rendering. Tables
 * are plain pointers and must still exist at that point.
 */
#include "database/dbquery/Projection.h"

#include <stdexcept>

#include <boost/format.hpp>

namespace Brix::Database::Common::DBQuery
{

namespace
{
// The owner is the class name placed at the front of the message, so the failing node type can be
// told from the exception.
void RequireTable(const CTable* table, const char* owner)
{
    if (!table)
        throw std::logic_error(std::string(owner) + "::ToSQLString(): table is NULL.");
}

void RequireChild(const CRefPtr<CProjection>& child, const char* owner)
{
    if (!child)
        throw std::logic_error(std::string(owner) + "::ToSQLString(): node is NULL");
}
}  // namespace

CProjectionColumn::CProjectionColumn(const CTable* table, std::int32_t column)
    : m_table(table), m_column(column)
{
}

// The column number is turned into a name on each rendering. A table with qualifier o and a column
// named id give "o.id".
void CProjectionColumn::AppendColumn(CSqlText& text, const char* owner) const
{
    RequireTable(m_table, owner);
    text.AppendString(m_table->Qualifier()).AppendChar('.').AppendString(m_table->ColumnName(m_column));
}

void CProjectionColumn::AppendDirection(CSqlText& text, bool ascending)
{
    text.AppendText(ascending ? " ASC" : " DESC");
}

CSqlText CProjectionColumn::ToSQLString(const CSQLDialect&) const
{
    CSqlText text;
    AppendColumn(text, "CProjectionColumn");
    return text;
}

CProjectionOrderedColumn::CProjectionOrderedColumn(const CTable* table, std::int32_t column, bool ascending)
    : CProjectionColumn(table, column), m_ascending(ascending)
{
}

CSqlText CProjectionOrderedColumn::ToSQLString(const CSQLDialect&) const
{
    CSqlText text;
    AppendColumn(text, "CProjectionOrderedColumn");
    AppendDirection(text, m_ascending);
    return text;
}

// The base class gets column number 0 only as a filler; rendering uses the stored name and never
// looks the number up.
CProjectionOrderedColumn2::CProjectionOrderedColumn2(const CTable* table, std::string column, bool ascending)
    : CProjectionColumn(table, 0), m_ascending(ascending), m_columnName(std::move(column))
{
}

CSqlText CProjectionOrderedColumn2::ToSQLString(const CSQLDialect&) const
{
    // The check is made here because this method does not go through AppendColumn, which would
    // otherwise do it.
    RequireTable(m_table, "CProjectionOrderedColumn2");
    CSqlText text;
    text.AppendString(m_table->Qualifier()).AppendChar('.').AppendString(m_columnName);
    AppendDirection(text, m_ascending);
    return text;
}

CProjectionCollateOrderedColumn::CProjectionCollateOrderedColumn(const CTable* table, std::int32_t column,
                                                                 std::string collation, bool ascending)
    : CProjectionColumn(table, column), m_collation(std::move(collation)), m_ascending(ascending)
{
}

CSqlText CProjectionCollateOrderedColumn::ToSQLString(const CSQLDialect&) const
{
    CSqlText text;
    AppendColumn(text, "CProjectionCollateOrderedColumnf");
    // The collation belongs to the expression, so it has to come before the direction. An empty
    // collation leaves the clause out.
    if (!m_collation.empty())
        text.AppendText(" COLLATE ").AppendString(m_collation);
    AppendDirection(text, m_ascending);
    return text;
}

CProjectionColumnByName::CProjectionColumnByName(const CTable* table, std::string column)
    : m_table(table), m_column(std::move(column))
{
}

CSqlText CProjectionColumnByName::ToSQLString(const CSQLDialect&) const
{
    RequireTable(m_table, "CProjectionColumnByName");
    CSqlText text;
    text.AppendString(m_table->Qualifier()).AppendChar('.').AppendString(m_column);
    return text;
}

CProjectionOrderByAlias::CProjectionOrderByAlias(std::string alias, bool ascending)
    : m_alias(std::move(alias)), m_ascending(ascending)
{
}

// An alias stands alone without a qualifier, so no table is needed or checked.
CSqlText CProjectionOrderByAlias::ToSQLString(const CSQLDialect&) const
{
    CSqlText text;
    text.AppendString(m_alias).AppendText(m_ascending ? " ASC" : " DESC");
    return text;
}

CProjectionCount::CProjectionCount(const CTable* table, std::int32_t column, bool distinct)
    : m_table(table), m_column(column), m_distinct(distinct)
{
}

// The table stays null here; the single child is what makes rendering take the child branch.
CProjectionCount::CProjectionCount(const CRefPtr<CProjection>& child, bool distinct)
    : m_table(nullptr), m_column(0), m_distinct(distinct)
{
    m_children.push_back(child);
}

CSqlText CProjectionCount::ToSQLString(const CSQLDialect& dialect) const
{
    CSqlText text;
    text.AppendText(" COUNT(");
    if (m_distinct)
        text.AppendText("DISTINCT ");
    // The number of children tells which constructor was used. A null child still counts as one,
    // so it fails as a null node instead of falling back to the table. A distinct count of o.id
    // gives " COUNT(DISTINCT o.id)".
    if (m_children.size() == 1)
    {
        RequireChild(m_children.front(), "CProjectionCount");
        text.AppendSql(m_children.front()->ToSQLString(dialect));
    }
    else
    {
        RequireTable(m_table, "CProjectionCount");
        text.AppendString(m_table->Qualifier()).AppendChar('.').AppendString(m_table->ColumnName(m_column));
    }
    text.AppendChar(')');
    return text;
}

CSqlText CProjectionRowCount::ToSQLString(const CSQLDialect&) const
{
    return CSqlText(" COUNT(*)");
}

CProjectionList& CProjectionList::Add(const CRefPtr<CProjection>& projection)
{
    m_children.push_back(projection);
    return *this;
}

// Members keep the order in which they were added, and an empty list gives empty text. A column
// o.id followed by a row count gives "o.id, COUNT(*)", where the space comes from the count
// itself.
CSqlText CProjectionList::ToSQLString(const CSQLDialect& dialect) const
{
    CSqlText text;
    for (std::size_t i = 0; i < m_children.size(); ++i)
    {
        RequireChild(m_children[i], "CProjectionList");
        if (i > 0)
            text.AppendChar(',');
        text.AppendSql(m_children[i]->ToSQLString(dialect));
    }
    return text;
}

// The function text includes the leading space and the opening parenthesis; rendering adds only
// the closing one. Both character pointers are kept without copying, so they must outlive the
// node, as the string literals passed by the subclasses do.
CProjectionAggregate::CProjectionAggregate(const char* function, const char* owner, const CTable* table,
                                           std::int32_t column)
    : m_function(function), m_owner(owner), m_table(table), m_column(column)
{
}

CSqlText CProjectionAggregate::ToSQLString(const CSQLDialect&) const
{
    RequireTable(m_table, m_owner);
    CSqlText text;
    text.AppendText(m_function)
        .AppendString(m_table->Qualifier())
        .AppendChar('.')
        .AppendString(m_table->ColumnName(m_column))
        .AppendChar(')');
    return text;
}

CProjectionMax::CProjectionMax(const CTable* table, std::int32_t column)
    : CProjectionAggregate(" MAX(", "CProjectionMax", table, column)
{
}

CProjectionMin::CProjectionMin(const CTable* table, std::int32_t column)
    : CProjectionAggregate(" MIN(", "CProjectionMin", table, column)
{
}

CProjectionSum::CProjectionSum(const CTable* table, std::int32_t column)
    : CProjectionAggregate(" SUM(", "CProjectionSum", table, column)
{
}

CProjectionAvg::CProjectionAvg(const CTable* table, std::int32_t column)
    : CProjectionAggregate(" AVG(", "CProjectionAvg", table, column)
{
}

CProjectionPivotedSum::CProjectionPivotedSum(const CTable* table, std::int32_t column,
                                             std::vector<std::int32_t> values, std::string resultExpression)
    : m_table(table),
      m_column(column),
      m_values(std::move(values)),
      m_resultExpression(std::move(resultExpression))
{
}

CSqlText CProjectionPivotedSum::ToSQLString(const CSQLDialect& dialect) const
{
    // An empty list would produce "IN()", which is not valid SQL, so it is refused before anything
    // is built.
    if (m_values.empty())
        throw std::logic_error("CProjectionPivotedSum requires at least one value for pivoting");
    RequireTable(m_table, "CProjectionPivotedSum");
    const std::string castType = dialect.GetIntegerCastType();
    std::string values;
    for (std::size_t i = 0; i < m_values.size(); ++i)
        values += (i > 0 ? "," : "") + std::to_string(m_values[i]);
    // One value, such as 3, is compared with "= 3"; several, such as 3 and 5, become "IN(3,5)".
    // Rows that do not match add 0, so a group with rows but no match sums to 0 and not NULL.
    const char* pattern = m_values.size() == 1
                              ? "CAST(SUM(CASE WHEN %1%.%2% = %3% THEN %4% ELSE 0 END) AS %5%)"
                              : "CAST(SUM(CASE WHEN %1%.%2% IN(%3%) THEN %4% ELSE 0 END) AS %5%)";
    // Both patterns must use the same five arguments, because Boost.Format throws by default when
    // the count differs. Inserted text is not parsed again, so a percent sign in the result
    // expression is kept as it is.
    return CSqlText((boost::format(pattern) % m_table->Qualifier() % m_table->ColumnName(m_column) % values %
                     m_resultExpression % castType)
                        .str());
}

CProjectionFn::CProjectionFn(std::string name) : m_name(std::move(name)) {}

// Must be called before rendering, since the table starts as null and ToSQLString throws without
// one.
void CProjectionFn::SetColumn(const CTable* table, std::int32_t column)
{
    m_table = table;
    m_column = column;
}

// Arguments follow the column in the order of these calls. Each is rendered through the value's
// ToString, so a number is also written as a string literal.
void CProjectionFn::AddArgument(const Brix::Common::Reports::CValue& value, const BindType& bindType)
{
    m_arguments.emplace_back(value, bindType);
}

CSqlText CProjectionFn::ToSQLString(const CSQLDialect& dialect) const
{
    RequireTable(m_table, "CProjectionFn");
    CSqlText text;
    text.AppendChar(' ')
        .AppendString(dialect.GetFunctionPrefix())
        .AppendString(m_name)
        .AppendChar('(')
        .AppendString(m_table->Qualifier())
        .AppendChar('.')
        .AppendString(m_table->ColumnName(m_column));
    // The arguments come from data: written as escaped literals, never as raw text.
    for (const auto& argument : m_arguments)
        text.AppendChar(',').AppendString(dialect.GetStringLiteral(argument.first.ToString()));
    text.AppendChar(')');
    return text;
}

CProjectionOffset::CProjectionOffset(std::int64_t offset, std::int64_t rowCount)
    : m_offset(offset), m_rowCount(rowCount)
{
}

CSqlText CProjectionOffset::ToSQLString(const CSQLDialect& dialect) const
{
    // Only -1 means no limit; any other count, 0 included, goes to the paging text. Offset 20 with
    // count 10 calls GetPaging(20, 10), and with count -1 it calls GetOffsetOnly(20).
    return CSqlText(m_rowCount == -1 ? dialect.GetOffsetOnly(m_offset)
                                     : dialect.GetPaging(m_offset, m_rowCount));
}

CProjectionOrderBy::CProjectionOrderBy(const CRefPtr<CProjection>& child, bool ascending)
    : m_ascending(ascending)
{
    // The child is added even when null, so front() in ToSQLString has an element to read and
    // RequireChild can report it.
    m_children.push_back(child);
}

CSqlText CProjectionOrderBy::ToSQLString(const CSQLDialect& dialect) const
{
    RequireChild(m_children.front(), "CProjectionOrderBy");
    CSqlText text = m_children.front()->ToSQLString(dialect);
    text.AppendText(m_ascending ? " ASC" : " DESC");
    return text;
}

CProjectionAlias::CProjectionAlias(const CRefPtr<CProjection>& child, std::string alias)
    : m_alias(std::move(alias))
{
    m_children.push_back(child);
}

CSqlText CProjectionAlias::ToSQLString(const CSQLDialect& dialect) const
{
    RequireChild(m_children.front(), "CProjectionAlias");
    // The child's text is extended in place, so any value fragments it carries stay in front of
    // the alias.
    CSqlText text = m_children.front()->ToSQLString(dialect);
    text.AppendText(" AS ").AppendString(m_alias);
    return text;
}

// The else text is shared by the whole CASE and overwritten by each call. Passing "9" and then an
// empty string therefore leaves no ELSE at all.
CCase& CCase::When(const std::string& condition, const std::string& result, const std::string& elseResult)
{
    m_branches[condition] = result;
    m_else = elseResult;
    return *this;
}

CSqlText CCase::ToSQLString(const CSQLDialect&) const
{
    CSqlText text;
    text.AppendText("CASE");
    if (!m_operand.empty())
        text.AppendChar(' ').AppendString(m_operand);
    // The database takes the first branch that matches, and the map sorts by condition text, not
    // by call order. "x > 10" is written before "x > 5" because '1' sorts before '5', which
    // matters when conditions overlap.
    for (const auto& [condition, result] : m_branches)
        text.AppendText(" WHEN ").AppendString(condition).AppendText(" THEN ").AppendString(result);
    if (!m_else.empty())
        text.AppendText(" ELSE ").AppendString(m_else);
    text.AppendText(" END");
    // The alias is part of the rendered text only; GetAlias is not overridden and still returns an
    // empty string.
    if (!m_alias.empty())
        text.AppendText(" AS ").AppendString(m_alias);
    return text;
}

}  // namespace Brix::Database::Common::DBQuery
