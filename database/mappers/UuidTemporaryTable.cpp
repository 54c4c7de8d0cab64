#include "database/mappers/UuidTemporaryTable.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CUuidTemporaryTable::CUuidTemporaryTable(CTransactionWork& work, std::string name)
    : m_work(work), m_name(std::move(name))
{
}

std::string CUuidTemporaryTable::CreateStatement() const
{
    const DatabaseType type = m_work.GetDatabaseType();
    // A temporary table on MySQL neither needs nor commits the transaction.
    return (type == DatabaseType::MySQL ? "CREATE TEMPORARY TABLE " : "CREATE TABLE ") +
           GetDecoratedTempTableName(type, m_name) + " (object_uuid BINARY(16));";
}

std::string CUuidTemporaryTable::DropStatement() const
{
    return GetDropTableStatementForTableIDs(m_work.GetDatabaseType(), m_name);
}

std::string CUuidTemporaryTable::InsertStatement() const
{
    return "INSERT INTO " + GetTableNameForInsertStatement(m_work.GetDatabaseType(), m_name, "object_uuid") +
           " VALUES (:object_uuid<raw[16]>)";
}

void CUuidTemporaryTable::Create()
{
    Drop();
    m_work.GetConnection().direct_exec(CreateStatement().c_str());
}

void CUuidTemporaryTable::Drop()
{
    m_work.GetConnection().direct_exec(DropStatement().c_str());
}

std::unique_ptr<COtlNocommitLobStream> CUuidTemporaryTable::OpenInsert(int bufferRows)
{
    const std::string sql = InsertStatement();
    return std::make_unique<COtlNocommitLobStream>(bufferRows, sql.c_str(), m_work.GetConnection(), false,
                                                   32768);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
