/*
 * Builds and runs the statements for a session table that carries keys into a query. Construction
 * drops and creates the table, OpenInsertStream then hands out a stream for filling it, and Drop
 * ends the sequence. One column list drives both the create and the insert text, so the two agree
 * on names and order.
 */
#include "database/dal/SessionTempTable.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl
{
namespace
{

/// The column's type in a create statement: the integer types are spelled
/// as their bind types, the others in the dialect's words.
std::string ColumnSqlType(const CSessionTempTable::Column& column, DatabaseType databaseType)
{
    using ColumnType = CSessionTempTable::ColumnType;
    // A String of size 50 becomes nvarchar(50) on Microsoft SQL Server and varchar(50) otherwise.
    // The default case covers Int and BigInt, and lets an undefined type fail with "Unknown field
    // type".
    switch (column.type)
    {
        case ColumnType::String:
            return (databaseType == DatabaseType::MSSQL ? "nvarchar(" : "varchar(") +
                   std::to_string(column.size) + ")";
        case ColumnType::Binary16:
            return "binary(16)";
        default:
            return CSessionTempTable::GetColumnBindType(column);
    }
}

}  // namespace

CSessionTempTable::CSessionTempTable(const std::string& name, std::vector<Column> columns,
                                     DatabaseType databaseType, OpenInsertStreamFunction openInsertStream,
                                     ExecuteStatementFunction executeStatement)
    : m_columns(std::move(columns)),
      m_name(name),
      m_openInsertStream(std::move(openInsertStream)),
      m_executeStatement(std::move(executeStatement)),
      m_databaseType(databaseType),
      m_statements(databaseType, name, "dbo"),
      m_dropStatement(m_statements.DropStatement())
{
    // The text is built before anything executes, so a column type that cannot be written raises
    // its error while an earlier table of the name is still untouched.
    const std::string create = BuildCreateStatement(m_databaseType);
    m_executeStatement(m_dropStatement.c_str());
    m_executeStatement(create.c_str());
}

std::string CSessionTempTable::BuildCreateStatement(DatabaseType databaseType) const
{
    std::string definitions = "(";
    for (const Column& column : m_columns)
        definitions += std::string(column.name) + " " + ColumnSqlType(column, databaseType) + ",";
    // Overwrites the trailing comma with the closing parenthesis: "(relation_id int," becomes
    // "(relation_id int)". This needs at least one column.
    definitions.back() = ')';
    return CTemporaryTableStatements(databaseType, m_name, "dbo").CreateStatement(definitions);
}

std::string CSessionTempTable::GetColumnBindType(const Column& column)
{
    switch (column.type)
    {
        case ColumnType::Int:
            return "int";
        case ColumnType::BigInt:
            return "bigint";
        case ColumnType::String:
            return "char[" + std::to_string(column.size) + "]";
        case ColumnType::Binary16:
            return "raw[16]";
    }
    throw std::runtime_error("Unknown field type");
}

std::string CSessionTempTable::BuildInsertStatement() const
{
    std::string names;
    std::string values;
    // The columns relation_uuid and relation_type give the names "relation_uuid,relation_type" and
    // the values ":p0<raw[16]>,:p1<int>".
    for (std::size_t i = 0; i < m_columns.size(); ++i)
    {
        const char* separator = i == 0 ? "" : ",";
        names += separator + std::string(m_columns[i].name);
        values += separator + (":p" + std::to_string(i)) + "<" + GetColumnBindType(m_columns[i]) + ">";
    }
    return "INSERT INTO " + GetQualifiedName() + " (" + names + ") VALUES (" + values + ");";
}

std::shared_ptr<COtlNocommitLobStream> CSessionTempTable::OpenInsertStream() const
{
    const std::string insert = BuildInsertStatement();
    return m_openInsertStream(insert.c_str());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
