/*
 * Builds the SQL of a session temporary table in the dialect of the database and creates the table
 * during construction. The object runs nothing itself: statements go through the two operations
 * passed in, which the factory functions at the end bind to a transaction. After construction the
 * user takes the insert and drop texts from the object and executes them through those operations
 * or on the same connection.
 */
#include "database/etl/mappers/ETLTemporaryTable.h"

#include <stdexcept>

#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

std::string DropStatement(DatabaseType databaseType, const std::string& name)
{
    switch (databaseType)
    {
        case DatabaseType::MSSQL:
            // SQL Server keeps temporary tables in tempdb, so the existence check must name that
            // database, while the drop itself uses the plain # name.
            return "IF OBJECT_ID('tempdb.dbo.#" + name + "', 'U') IS NOT NULL DROP TABLE dbo.#" + name + ";";
        case DatabaseType::MySQL:
            return "DROP TEMPORARY TABLE IF EXISTS " + name + ";";
    }
    throw std::runtime_error("Unknwon db type");
}

std::string ColumnType(DatabaseType databaseType, const CETLTemporaryTable::Column& column)
{
    const bool sqlServer = databaseType == DatabaseType::MSSQL;
    switch (column.fieldType)
    {
        case CETLTemporaryTable::FieldType::Integer:
            return "int";
        case CETLTemporaryTable::FieldType::BigInteger:
            return "bigint";
        case CETLTemporaryTable::FieldType::Text:
            // SQL Server gets the Unicode type, whose size counts characters. The size matters for
            // text columns alone; the other types ignore it.
            return (sqlServer ? "nvarchar(" : "varchar(") + std::to_string(column.size) + ")";
        case CETLTemporaryTable::FieldType::Binary16:
            return "binary(16)";
    }
    throw std::runtime_error("Unknown field type");
}

}  // namespace

// The drop statement is built from m_name, not from the parameter, which has been moved from by
// then. This relies on m_name being declared before m_dropStatement.
CETLTemporaryTable::CETLTemporaryTable(std::string name, std::vector<Column> columns,
                                       ExecuteOperation execute, StreamOperation stream,
                                       DatabaseType databaseType)
    : m_name(std::move(name)),
      m_columns(std::move(columns)),
      m_dropStatement(DropStatement(databaseType, m_name)),
      m_execute(std::move(execute)),
      m_stream(std::move(stream)),
      m_databaseType(databaseType)
{
    if (m_columns.empty())
        throw std::invalid_argument("CETLTemporaryTable: a table needs at least one column");
    // The text is built before the drop runs, so an unknown column type throws while the database
    // is still untouched.
    const std::string create = GetCreateStatement(m_databaseType);
    m_execute(m_dropStatement);
    m_execute(create);
}

std::string CETLTemporaryTable::GetCreateStatement(DatabaseType databaseType) const
{
    std::string sql;
    switch (databaseType)
    {
        case DatabaseType::MSSQL:
            sql = "CREATE TABLE dbo.#" + m_name + " (";
            break;
        case DatabaseType::MySQL:
            sql = "CREATE TEMPORARY TABLE " + m_name + " (";
            break;
        default:
            throw std::runtime_error("Unsupported db");
    }
    for (const Column& column : m_columns)
        sql += column.name + " " + ColumnType(databaseType, column) + ",";
    // Turns the comma after the last column into the closing bracket: "id int," becomes "id int)".
    // It needs at least one column, which the constructor has checked.
    sql.back() = ')';
    sql += ";";
    return sql;
}

std::string CETLTemporaryTable::GetInsertStatement() const
{
    std::string names;
    std::string binds;
    for (std::size_t k = 0; k < m_columns.size(); ++k)
    {
        if (k > 0)
        {
            names += ",";
            binds += ",";
        }
        names += m_columns[k].name;
        // Placeholders count from 0 in column order, so a single integer column "id" binds as
        // ":p0<int>". Callers must stream the values of a row in that same order.
        binds += ":p" + std::to_string(k) + "<" + GetBindType(m_columns[k]) + ">";
    }
    return "INSERT INTO " + GetName() + " (" + names + ") VALUES (" + binds + ");";
}

std::string CETLTemporaryTable::GetBindType(const Column& column)
{
    switch (column.fieldType)
    {
        case FieldType::Integer:
            return "int";
        case FieldType::BigInteger:
            return "bigint";
        case FieldType::Text:
            return "char[" + std::to_string(column.size) + "]";
        case FieldType::Binary16:
            return "raw[16]";
    }
    throw std::runtime_error("Unknown field type");
}

std::string CETLTemporaryTable::GetName() const
{
    switch (m_databaseType)
    {
        case DatabaseType::MSSQL:
            return "dbo.#" + m_name;
        case DatabaseType::MySQL:
            return m_name;
    }
    throw std::runtime_error("Unknwon db type");
}

CETLTemporaryTable::ExecuteOperation MakeExecuteOperation(CTransaction& transaction)
{
    // The transaction is captured by reference, and its connection is asked for at each call, not
    // when the operation is made.
    return [&transaction](const std::string& sql) { transaction.GetConnection().direct_exec(sql.c_str()); };
}

CETLTemporaryTable::StreamOperation MakeStreamOperation(CTransaction& transaction, int bufferRows)
{
    return [&transaction, bufferRows](const std::string& sql)
    { return std::make_shared<otl_nocommit_stream>(bufferRows, sql.c_str(), transaction.GetConnection()); };
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
