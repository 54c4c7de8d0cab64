#pragma once

#include <cstdint>
#include <string>

#include "database/dbquery/RefCount.h"

namespace Brix::Database::Common::DBQuery
{

class CTable;

/// The SQL dialect that every rendering of the query builder asks for the
/// texts that differ between engines. This base class is the MySQL dialect;
/// CMSSQLDialect serves Microsoft SQL Server and CPGSQLDialect the report
/// accelerator's analytical database. A dialect holds no state besides its
/// count; every operation answers a new text and never fails.
class CSQLDialect : public CRefCount
{
public:
    /// Written before the name of a scalar function of the database.
    virtual std::string GetFunctionPrefix() const;
    /// Prefix of a local (connection-lived) temporary table.
    virtual std::string GetTempTablePrefix() const;
    /// Prefix of a global temporary table.
    virtual std::string GetGlobalTempTablePrefix() const;
    /// Schema prefix of ordinary tables.
    virtual std::string GetSchemaPrefix() const;
    /// Escape character that a LIKE declares; empty means no ESCAPE clause.
    virtual std::string GetLikeEscape() const;
    /// Appended to a SELECT whose query-hint flag is set.
    virtual std::string GetQueryHint() const;
    /// The name under which FROM and JOIN write the table.
    virtual std::string GetTableName(const CTable& table) const;
    /// The text that qualifies the table's columns: its alias, else its name.
    virtual std::string GetTableReference(const CTable& table) const;
    /// Paging with a row limit.
    virtual std::string GetPaging(std::int64_t offset, std::int64_t rowCount) const;
    /// Paging without a row limit.
    virtual std::string GetOffsetOnly(std::int64_t offset) const;
    /// Type name used to CAST to a 64-bit signed integer.
    virtual std::string GetIntegerCastType() const;
    /// The string literal that stands for the text, quoted and escaped so
    /// that the database reads back exactly the text. MySQL treats a
    /// backslash as an escape inside literals, so it is doubled beside the
    /// quotes, and a NUL is written as its escape.
    virtual std::string GetStringLiteral(const std::string& text) const;
};

/// Microsoft SQL Server: "dbo." schema and function prefix, "#"/"##"
/// temporary tables, OFFSET ... FETCH paging, a backslash LIKE escape and the
/// FORCE ORDER hint.
class CMSSQLDialect : public CSQLDialect
{
public:
    std::string GetFunctionPrefix() const override;
    std::string GetTempTablePrefix() const override;
    std::string GetGlobalTempTablePrefix() const override;
    std::string GetSchemaPrefix() const override;
    std::string GetLikeEscape() const override;
    std::string GetQueryHint() const override;
    std::string GetTableName(const CTable& table) const override;
    std::string GetTableReference(const CTable& table) const override;
    std::string GetPaging(std::int64_t offset, std::int64_t rowCount) const override;
    std::string GetOffsetOnly(std::int64_t offset) const override;
    std::string GetIntegerCastType() const override;
    /// Quotes are doubled; a backslash is an ordinary character.
    std::string GetStringLiteral(const std::string& text) const override;
};

/// The report accelerator's analytical database: as MySQL but for the
/// "LIMIT n OFFSET m" paging and standard string literals.
class CPGSQLDialect : public CSQLDialect
{
public:
    std::string GetPaging(std::int64_t offset, std::int64_t rowCount) const override;
    std::string GetOffsetOnly(std::int64_t offset) const override;
    /// Quotes are doubled; a backslash is an ordinary character.
    std::string GetStringLiteral(const std::string& text) const override;
};

}  // namespace Brix::Database::Common::DBQuery
