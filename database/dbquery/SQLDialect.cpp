/*
 * Supplies the pieces of SQL on which the engines disagree: name prefixes, paging, the integer
 * cast type, the query hint and string literals. The base class answers for MySQL, and the two
 * derived dialects override the calls whose text differs. Table naming runs through virtual calls:
 * a column qualifier falls back to the table name, which on SQL Server gains a prefix chosen by
 * the table's kind. Nothing is kept between calls, so they may come in any order.
 */
#include "database/dbquery/SQLDialect.h"

#include "database/dbquery/Table.h"

namespace Brix::Database::Common::DBQuery
{

namespace
{
// A literal in single quotes with every quote doubled.
std::string QuoteDoublingQuotes(const std::string& text)
{
    std::string literal = "'";
    for (const char c : text)
    {
        if (c == '\'')
            literal += '\'';
        literal += c;
    }
    return literal + "'";
}
}  // namespace

std::string CSQLDialect::GetFunctionPrefix() const
{
    return {};
}
std::string CSQLDialect::GetTempTablePrefix() const
{
    return {};
}
std::string CSQLDialect::GetGlobalTempTablePrefix() const
{
    return {};
}
std::string CSQLDialect::GetSchemaPrefix() const
{
    return {};
}
std::string CSQLDialect::GetLikeEscape() const
{
    return {};
}
std::string CSQLDialect::GetQueryHint() const
{
    return {};
}

std::string CSQLDialect::GetTableName(const CTable& table) const
{
    return table.GetName();
}

std::string CSQLDialect::GetTableReference(const CTable& table) const
{
    // GetTableName is virtual, so a table without an alias gets the name form of the dialect in
    // use.
    return table.GetAlias().empty() ? GetTableName(table) : table.GetAlias();
}

std::string CSQLDialect::GetPaging(std::int64_t offset, std::int64_t rowCount) const
{
    // MySQL's comma form puts the offset first: offset 20 with 10 rows gives "LIMIT 20,10".
    return "LIMIT " + std::to_string(offset) + "," + std::to_string(rowCount);
}

std::string CSQLDialect::GetOffsetOnly(std::int64_t offset) const
{
    // MySQL has no offset without a row count, so a fixed count of 1000000 is written and at most
    // that many rows come back.
    return "LIMIT " + std::to_string(offset) + ", 1000000";
}

std::string CSQLDialect::GetIntegerCastType() const
{
    return "SIGNED";
}

std::string CSQLDialect::GetStringLiteral(const std::string& text) const
{
    std::string literal = "'";
    for (const char c : text)
    {
        // Bytes that MySQL would interpret are escaped one at a time, so a'b\c becomes 'a''b\\c'.
        // Doubling the backslash also keeps one at the end of the text from swallowing the closing
        // quote.
        switch (c)
        {
            case '\'':
                literal += "''";
                break;
            case '\\':
                literal += "\\\\";
                break;
            case '\0':
                literal += "\\0";
                break;
            case '\x1a':
                literal += "\\Z";
                break;
            default:
                literal += c;
        }
    }
    return literal + "'";
}

std::string CMSSQLDialect::GetFunctionPrefix() const
{
    return "dbo.";
}
std::string CMSSQLDialect::GetTempTablePrefix() const
{
    return GetSchemaPrefix() + "#";
}
std::string CMSSQLDialect::GetGlobalTempTablePrefix() const
{
    return GetSchemaPrefix() + "##";
}
std::string CMSSQLDialect::GetSchemaPrefix() const
{
    return "dbo.";
}
std::string CMSSQLDialect::GetLikeEscape() const
{
    return "\\";
}
std::string CMSSQLDialect::GetQueryHint() const
{
    // The leading space matters, because CSelectQuery::ToSql appends the hint straight after the
    // last clause.
    return " OPTION (FORCE ORDER)";
}

std::string CMSSQLDialect::GetTableName(const CTable& table) const
{
    // The kind decides the prefix: a table named t is written "dbo.t", "dbo.#t" when temporary and
    // "dbo.##t" when globally temporary.
    switch (table.GetKind())
    {
        case CTable::kTemporaryTable:
            return GetTempTablePrefix() + table.GetName();
        case CTable::kGlobalTemporaryTable:
            return GetGlobalTempTablePrefix() + table.GetName();
        default:
            return GetSchemaPrefix() + table.GetName();
    }
}

std::string CMSSQLDialect::GetTableReference(const CTable& table) const
{
    return table.GetAlias().empty() ? GetTableName(table) : table.GetAlias();
}

std::string CMSSQLDialect::GetPaging(std::int64_t offset, std::int64_t rowCount) const
{
    // SQL Server accepts OFFSET only as part of an ORDER BY, so the statement needs one, and FETCH
    // needs a row count of at least 1.
    return "OFFSET " + std::to_string(offset) + " ROWS FETCH NEXT " + std::to_string(rowCount) + " ROWS ONLY";
}

std::string CMSSQLDialect::GetOffsetOnly(std::int64_t offset) const
{
    return "OFFSET " + std::to_string(offset) + " ROWS";
}

std::string CMSSQLDialect::GetIntegerCastType() const
{
    return "BIGINT";
}

std::string CMSSQLDialect::GetStringLiteral(const std::string& text) const
{
    return QuoteDoublingQuotes(text);
}

std::string CPGSQLDialect::GetPaging(std::int64_t offset, std::int64_t rowCount) const
{
    // The row count comes first here, the reverse of the base class: offset 20 with 10 rows gives
    // "LIMIT 10 OFFSET 20".
    return "LIMIT " + std::to_string(rowCount) + " OFFSET " + std::to_string(offset);
}

std::string CPGSQLDialect::GetOffsetOnly(std::int64_t offset) const
{
    return "LIMIT 1000000 OFFSET " + std::to_string(offset);
}

std::string CPGSQLDialect::GetStringLiteral(const std::string& text) const
{
    return QuoteDoublingQuotes(text);
}

}  // namespace Brix::Database::Common::DBQuery
