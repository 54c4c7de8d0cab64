/*
 * Builds the statements for a one-column uuid table in the engine's dialect and runs them on the
 * connection of the caller's work. The static functions only produce text, while Create, Drop and
 * OpenInsert pass them the work's engine and the stored name. Create has to run before OpenInsert,
 * whose stream then fills the table.
 */
#include "database/mappers/UuidTemporaryTable.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/TemporaryTable.h"
#include "database/dialect/SqlHelpers.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Keeps a reference to the work, which must therefore outlive this object.
CUuidTemporaryTable::CUuidTemporaryTable(CTransactionWork& work, std::string name)
    : m_work(work), m_name(std::move(name))
{
}

std::string CUuidTemporaryTable::CreateStatement(DatabaseType type, const std::string& name)
{
    // A temporary table on MySQL neither needs nor commits the transaction.
    return CTemporaryTableStatements(type, name, "dbo").CreateStatement("(object_uuid BINARY(16))");
}

std::string CUuidTemporaryTable::DropStatement(DatabaseType type, const std::string& name)
{
    return CTemporaryTableStatements(type, name, "dbo").DropStatement();
}

std::string CUuidTemporaryTable::InsertStatement(DatabaseType type, const std::string& name)
{
    return "INSERT INTO " + GetTableNameForInsertStatement(type, name, "object_uuid") +
           " VALUES (:object_uuid<raw[16]>)";
}

void CUuidTemporaryTable::Create()
{
    // The drop comes first because a table of this name left in the same session would make the
    // create fail.
    Drop();
    m_work.GetConnection().direct_exec(CreateStatement(m_work.GetDatabaseType(), m_name).c_str());
}

void CUuidTemporaryTable::Drop()
{
    m_work.GetConnection().direct_exec(DropStatement(m_work.GetDatabaseType(), m_name).c_str());
}

// The caller owns the stream, but it writes through the work's connection and so must be closed
// before the work ends.
std::unique_ptr<COtlNocommitLobStream> CUuidTemporaryTable::OpenInsert(int bufferRows)
{
    const std::string sql = InsertStatement(m_work.GetDatabaseType(), m_name);
    return std::make_unique<COtlNocommitLobStream>(bufferRows, sql.c_str(), m_work.GetConnection(), false,
                                                   32768);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
