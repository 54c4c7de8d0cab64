/*
 * Writes the dialect's texts for dropping and creating session temporary tables and, for
 * CTemporaryTable, runs them on the caller's connection. CTemporaryTableStatements only builds
 * strings; CTemporaryTable adds the _tmp_ prefix, gives no schema and executes the texts.
 */
#include "database/dal/TemporaryTable.h"

#include <stdexcept>

#include "database/odbc/OtlConnect.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

CTemporaryTableStatements::CTemporaryTableStatements(DatabaseType databaseType, std::string name,
                                                     std::string schema)
    : m_databaseType(databaseType), m_name(std::move(name)), m_schema(std::move(schema))
{
}

std::string CTemporaryTableStatements::QualifiedName() const
{
    if (m_databaseType == DatabaseType::MySQL)
        return m_name;
    if (m_databaseType == DatabaseType::MSSQL)
        return (m_schema.empty() ? "" : m_schema + ".") + "#" + m_name;
    throw std::runtime_error("Unknwon db type");
}

std::string CTemporaryTableStatements::DropStatement() const
{
    // QualifiedName throws for an unsupported type, so past the MySQL branch only Microsoft SQL
    // Server is left.
    const std::string name = QualifiedName();
    if (m_databaseType == DatabaseType::MySQL)
        return "DROP TEMPORARY TABLE IF EXISTS " + name + ";";
    // For schema dbo and name keys the lookup is 'tempdb.dbo.#keys'; without a schema it is
    // 'tempdb..#keys', which leaves the schema to its default.
    return "IF OBJECT_ID('tempdb." + m_schema + ".#" + m_name + "', 'U') IS NOT NULL DROP TABLE " + name +
           ";";
}

std::string CTemporaryTableStatements::CreateStatement(const std::string& columnDefinitions) const
{
    // Checked first, since QualifiedName would otherwise raise its own, different message.
    if (m_databaseType != DatabaseType::MySQL && m_databaseType != DatabaseType::MSSQL)
        throw std::runtime_error("Unsupported db");
    return (m_databaseType == DatabaseType::MySQL ? "CREATE TEMPORARY TABLE " : "CREATE TABLE ") +
           QualifiedName() + " " + columnDefinitions + ";";
}

// m_name is computed from m_statements, which must therefore stay declared before it. An
// unsupported database type already throws here.
CTemporaryTable::CTemporaryTable(otl_connect& connection, DatabaseType databaseType,
                                 const std::string& baseName)
    : m_connection(connection),
      m_statements(databaseType, "_tmp_" + baseName),
      m_name(m_statements.QualifiedName())
{
}

void CTemporaryTable::Drop()
{
    m_connection.direct_exec(DropStatement().c_str());
}

void CTemporaryTable::Create(const std::string& columnDefinitions)
{
    // CREATE would fail if the session still held a table of that name.
    Drop();
    m_connection.direct_exec(CreateStatement(columnDefinitions).c_str());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
