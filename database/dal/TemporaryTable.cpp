#include "database/dal/TemporaryTable.h"

#include "database/odbc/OtlConnect.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

CTemporaryTable::CTemporaryTable(otl_connect& connection, DatabaseType databaseType,
                                 const std::string& baseName)
    : m_connection(connection),
      m_databaseType(databaseType),
      m_name((databaseType == DatabaseType::MySQL ? "_tmp_" : "#_tmp_") + baseName)
{
}

std::string CTemporaryTable::DropStatement() const
{
    if (m_databaseType == DatabaseType::MySQL)
        return "DROP TEMPORARY TABLE IF EXISTS " + m_name + ";";
    return "IF OBJECT_ID('tempdb.." + m_name + "', 'U') IS NOT NULL DROP TABLE " + m_name + ";";
}

std::string CTemporaryTable::CreateStatement(const std::string& columnDefinitions) const
{
    return (m_databaseType == DatabaseType::MySQL ? "CREATE TEMPORARY TABLE " : "CREATE TABLE ") + m_name +
           " " + columnDefinitions + ";";
}

void CTemporaryTable::Drop()
{
    m_connection.direct_exec(DropStatement().c_str());
}

void CTemporaryTable::Create(const std::string& columnDefinitions)
{
    Drop();
    m_connection.direct_exec(CreateStatement(columnDefinitions).c_str());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
