#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"

class otl_nocommit_stream;

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransaction;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A session temporary table with the statements that create, fill and drop
/// it. Making one drops a leftover of the same name and creates the table
/// empty; destroying it drops nothing: the user executes the drop statement
/// when done. Its two operations act on the caller's transaction, which must
/// outlive the table.
class CETLTemporaryTable
{
public:
    enum class FieldType : std::int32_t
    {
        Integer = 0,
        BigInteger = 1,
        Text = 2,
        Binary16 = 3,
    };

    struct Column
    {
        FieldType fieldType = FieldType::Integer;
        /// The length of a text column.
        std::int32_t size = 0;
        std::string name;
    };

    /// Executes a statement text on the caller's transaction.
    using ExecuteOperation = std::function<void(const std::string&)>;
    /// Opens a no-commit stream on a statement text on the caller's transaction.
    using StreamOperation = std::function<std::shared_ptr<otl_nocommit_stream>(const std::string&)>;

    /// Executes the drop and then the create statement. Throws "Unknwon db
    /// type", "Unsupported db" or "Unknown field type" before executing
    /// anything for a database type or field type it does not know; needs
    /// at least one column.
    CETLTemporaryTable(std::string name, std::vector<Column> columns, ExecuteOperation execute,
                       StreamOperation stream, DatabaseType databaseType);

    std::string GetCreateStatement(DatabaseType databaseType) const;
    /// "INSERT INTO <name> (<columns>) VALUES (:p0<type>,:p1<type>...);".
    std::string GetInsertStatement() const;
    static std::string GetBindType(const Column& column);
    /// The name as statements write it: "dbo.#<name>" on SQL Server.
    std::string GetName() const;
    const std::string& GetDropStatement() const { return m_dropStatement; }
    const std::vector<Column>& GetColumns() const { return m_columns; }
    const ExecuteOperation& GetExecuteOperation() const { return m_execute; }
    const StreamOperation& GetStreamOperation() const { return m_stream; }

private:
    std::string m_name;
    std::vector<Column> m_columns;
    std::string m_dropStatement;
    ExecuteOperation m_execute;
    StreamOperation m_stream;
    DatabaseType m_databaseType;
};

/// The execute operation over a transaction: direct execution on its connection.
CETLTemporaryTable::ExecuteOperation MakeExecuteOperation(CTransaction& transaction);
/// The stream operation over a transaction: a no-commit stream with a buffer
/// of `bufferRows` rows on its connection.
CETLTemporaryTable::StreamOperation MakeStreamOperation(CTransaction& transaction, int bufferRows);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
