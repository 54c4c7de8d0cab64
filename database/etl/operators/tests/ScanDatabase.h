#pragma once

#include <memory>
#include <string>

#include "database/etl/engine/ExecutorEngine.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
class AbstractTable;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{

/// A scratch database of the test server with one open connection, whose
/// transaction the engines of the tests run in, as the log ETL framework's do.
class CScanDatabase
{
public:
    /// With install set, the server's schema and routines are installed first.
    CScanDatabase(const std::string& prefix, bool install);
    ~CScanDatabase();

    void Exec(const std::string& sql) { connection.direct_exec(sql.c_str()); }
    /// The first column of the first row, inside the open transaction.
    long long Scalar(const std::string& sql);

    /// An engine on the connection with its own dictionaries, MySQL dialect,
    /// temporary-table fragments allowed.
    std::unique_ptr<CExecutorEngine> Engine() const;
    /// Runs the plan text on a new engine and answers it.
    std::unique_ptr<CExecutorEngine> Run(const std::string& planText) const;
    /// The message with which running the plan fails ("" when it does not).
    std::string Failure(const std::string& planText) const;

    Brix::Testing::CScratchDatabase database;
    mutable otl_connect connection;
};

/// The table of the named node's block.
std::shared_ptr<AbstractTable> BlockOf(CExecutorEngine& engine, const std::string& nodeName);
COperator& OperatorOf(CExecutorEngine& engine, const std::string& nodeName);

/// A SCAN_PLAN_NODE over the database table with the columns (a JSON array
/// text), the query and further members (a JSON text that starts with ","
/// or is empty).
std::string ScanNodeText(const std::string& table, const std::string& columns, const std::string& sql,
                         const std::string& more = "");

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
