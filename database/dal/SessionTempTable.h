#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/dal/TemporaryTable.h"
#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

class COtlNocommitLobStream;

/// A session temporary table under its exact name with typed columns, that
/// stores fill with long lists of keys and join in their queries: a
/// TEMPORARY TABLE on MySQL, "dbo.#" + name on Microsoft SQL Server.
/// Constructing it drops a table of the name left in the session and creates
/// it empty, through the caller's statement function; destroying it executes
/// nothing. Both functions run on the connection of the caller's work, which
/// the object must not outlive.
class CSessionTempTable
{
public:
    enum class ColumnType : std::int32_t
    {
        Int = 0,
        BigInt = 1,
        String = 2,
        Binary16 = 3,
    };

    struct Column
    {
        ColumnType type;
        /// The most characters of a String column; ignored by the others.
        std::int32_t size;
        /// The column name as written into SQL; outlives the table object.
        const char* name;
    };

    using OpenInsertStreamFunction = std::function<std::shared_ptr<COtlNocommitLobStream>(const char* sql)>;
    using ExecuteStatementFunction = std::function<void(const char* sql)>;

    /// Raises "Unknwon db type" before executing anything for a database
    /// type other than MySQL and Microsoft SQL Server; database errors of the
    /// drop or the create pass out unchanged.
    CSessionTempTable(const std::string& name, std::vector<Column> columns, DatabaseType databaseType,
                      OpenInsertStreamFunction openInsertStream, ExecuteStatementFunction executeStatement);

    std::string GetQualifiedName() const { return m_statements.QualifiedName(); }
    /// The one-row insert with the bind variables :p0, :p1, ... typed by
    /// column, in column order.
    std::string BuildInsertStatement() const;
    std::string BuildCreateStatement(DatabaseType databaseType) const;
    /// "int", "bigint", "char[<size>]" or "raw[16]"; "Unknown field type"
    /// for any other column type.
    static std::string GetColumnBindType(const Column& column);

    /// Drops the table; runs the kept drop statement.
    void Drop() const { m_executeStatement(m_dropStatement.c_str()); }
    const std::string& GetDropStatement() const { return m_dropStatement; }
    /// Opens the caller's insert stream on BuildInsertStatement's text.
    std::shared_ptr<COtlNocommitLobStream> OpenInsertStream() const;

private:
    std::vector<Column> m_columns;
    std::string m_name;
    OpenInsertStreamFunction m_openInsertStream;
    ExecuteStatementFunction m_executeStatement;
    DatabaseType m_databaseType;
    CTemporaryTableStatements m_statements;
    std::string m_dropStatement;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
