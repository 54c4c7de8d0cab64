#pragma once

#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CTransactionWork;
class COtlNocommitLobStream;

namespace Server
{

/// A session temporary table of one 16-byte column `object_uuid` under its
/// exact name, as the change-log routines read it: a TEMPORARY TABLE on
/// MySQL, "#" + name in dbo on Microsoft SQL Server. Works on the work's
/// connection inside its transaction.
class CUuidTemporaryTable
{
public:
    CUuidTemporaryTable(CTransactionWork& work, std::string name);

    /// Drops a leftover table of the name, then creates it.
    void Create();
    void Drop();
    /// A plain insert stream of one uuid per row, sent every `bufferRows` rows
    /// and when closed.
    std::unique_ptr<COtlNocommitLobStream> OpenInsert(int bufferRows);

    /// The statements Create, Drop and OpenInsert run for a table of the name.
    static std::string CreateStatement(DatabaseType databaseType, const std::string& name);
    static std::string DropStatement(DatabaseType databaseType, const std::string& name);
    static std::string InsertStatement(DatabaseType databaseType, const std::string& name);

private:
    CTransactionWork& m_work;
    std::string m_name;
};

}  // namespace Server
}  // namespace Brix::Database::Common::DAL::OdbcOtl
