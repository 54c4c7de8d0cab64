#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl
{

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
    std::string DropStatement() const;
    std::string CreateStatement(const std::string& columnDefinitions) const;

private:
    otl_connect& m_connection;
    DatabaseType m_databaseType;
    std::string m_name;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
