#pragma once

#include <string>
#include <utility>
#include <vector>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A small session temporary table of the report pre-filter: its name, its
/// columns as (name, SQL type) and the columns of its primary key.
struct SmallTableDef
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> columns;
    std::vector<std::string> primaryKey;
};

/// The drop and create statements of a SmallTableDef in the engine's form.
class CTableStatementsCreator
{
public:
    /// Throws "CTableStatementsCreator:CTableStatementsCreator(): Cannot
    /// create table statement for unknown database type." for a type other
    /// than MySQL and Microsoft SQL Server.
    CTableStatementsCreator(const SmallTableDef& table, DatabaseType databaseType);

    /// Drops a table of the name when one exists. On MySQL the statement
    /// names the table TEMPORARY, so it never ends the open transaction.
    const std::string& GetDropStatement() const { return m_drop; }
    const std::string& GetCreateStatement() const { return m_create; }

private:
    std::string m_drop;
    std::string m_create;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
