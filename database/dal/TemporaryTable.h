#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The name of a session temporary table and the texts that drop and create
/// it: the one place that writes them. On MySQL the table is a TEMPORARY
/// TABLE under its name; on Microsoft SQL Server a local temporary table
/// "#" + name, optionally qualified by a schema ("dbo.#name"). A database
/// type other than these two is refused with "Unknwon db type" (name, drop)
/// or "Unsupported db" (create).
class CTemporaryTableStatements
{
public:
    /// `schema` is written before the name on Microsoft SQL Server only.
    CTemporaryTableStatements(DatabaseType databaseType, std::string name, std::string schema = {});

    /// The name statements use for the table.
    std::string QualifiedName() const;
    std::string DropStatement() const;
    /// The create text for the parenthesised column definitions in the
    /// engine's own syntax.
    std::string CreateStatement(const std::string& columnDefinitions) const;

private:
    DatabaseType m_databaseType;
    std::string m_name;
    std::string m_schema;
};

/// A temporary table of one database session, named "_tmp_" + base name on
/// MySQL (created TEMPORARY) and "#_tmp_" + base name on Microsoft SQL
/// Server (a local temporary table). Works on the caller's connection inside
/// its transaction; destroying the object leaves the table in the session.
class CTemporaryTable
{
public:
    /// Executes nothing.
    CTemporaryTable(otl_connect& connection, DatabaseType databaseType, const std::string& baseName);

    const std::string& GetName() const { return m_name; }
    /// Drops the table if it exists.
    void Drop();
    /// Drops any table of the name, then creates it with the parenthesised
    /// column definitions in the engine's own syntax.
    void Create(const std::string& columnDefinitions);

    /// The statement texts that Drop and Create run.
    std::string DropStatement() const { return m_statements.DropStatement(); }
    std::string CreateStatement(const std::string& columnDefinitions) const
    {
        return m_statements.CreateStatement(columnDefinitions);
    }

private:
    otl_connect& m_connection;
    CTemporaryTableStatements m_statements;
    std::string m_name;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
