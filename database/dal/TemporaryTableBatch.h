#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The row list of a multi-row INSERT: one placeholder ":<column>_<row>"
/// followed by the column's tag per value, columns from 0 and rows from 1,
/// "(...),(...);". Empty for 0 rows.
std::string BuildInsertValuesList(std::uint64_t rows, const std::vector<std::string>& columnTags);

/// One statement of a batched insert: the rows each execution writes and
/// the rows written through it in all.
struct InsertStatementPlan
{
    std::uint64_t rowsPerStatement;
    std::uint64_t rows;
    bool operator==(const InsertStatementPlan&) const = default;
};

/// The statements that inserting count rows takes: one for the full batches
/// and one for the rest, each only when it has rows.
std::vector<InsertStatementPlan> PlanInsertStatements(std::uint64_t count, std::uint64_t rowsPerBatch);

/// Inserts rows through multi-row INSERT statements of a fixed number of
/// rows each, on the caller's connection inside its transaction.
class CTemporaryTableBatch
{
public:
    /// rowsPerBatch must be at least 1.
    CTemporaryTableBatch(otl_connect& connection, DatabaseType databaseType, std::uint64_t rowsPerBatch);

    /// Writes the rows after the insert prefix ("INSERT INTO t (uuid) VALUES");
    /// each row is written with the caller's operator<< onto a statement
    /// stream, its values in the order of the column tags. Database errors
    /// pass out unchanged; what was sent stays in the transaction.
    template <class Row>
    void InsertRows(const std::vector<Row>& rows, std::uint64_t count, const std::string& insertPrefix,
                    const std::vector<std::string>& columnTags)
    {
        std::uint64_t next = 0;
        for (const InsertStatementPlan& plan : PlanInsertStatements(count, m_rowsPerBatch))
        {
            const std::string sql = insertPrefix + BuildInsertValuesList(plan.rowsPerStatement, columnTags);
            otl_nocommit_stream stream(static_cast<int>(plan.rowsPerStatement), sql.c_str(), m_connection);
            for (std::uint64_t i = 0; i < plan.rows; ++i)
                stream << rows[next++];
            stream.close();
        }
    }

    DatabaseType GetDatabaseType() const { return m_databaseType; }

private:
    otl_connect& m_connection;
    DatabaseType m_databaseType;
    std::uint64_t m_rowsPerBatch;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
