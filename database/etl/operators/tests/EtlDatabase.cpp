/*
 * Holds one connection to a scratch database open for the object's lifetime, so that plans can
 * write in a transaction and tests can look at it from inside and outside.
 */
#include "database/etl/operators/tests/EtlDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{

CEtlDatabase::CEtlDatabase(const std::string& prefix) : database(prefix)
{
    // The 0 turns auto commit off, so writes on this connection stay pending until a commit.
    connection.rlogon(database.ConnectionString().c_str(), 0);
}

CEtlDatabase::~CEtlDatabase()
{
    connection.logoff();
}

void CEtlDatabase::Execute(const std::string& sql) const
{
    Brix::Testing::ExecuteOn(database.ConnectionString(), sql);
}

std::vector<Brix::Testing::ResultRow> CEtlDatabase::Rows(const std::string& sql)
{
    return Brix::Testing::ResultRows(connection, sql);
}

std::vector<Brix::Testing::ResultRow> CEtlDatabase::CommittedRows(const std::string& sql) const
{
    // A second session is needed, because the shared connection would also show its own
    // uncommitted rows.
    otl_connect other;
    other.rlogon(database.ConnectionString().c_str(), 0);
    auto rows = Brix::Testing::ResultRows(other, sql);
    other.logoff();
    return rows;
}

std::unique_ptr<CPlanRun> CEtlDatabase::PlanRun()
{
    auto run = std::make_unique<CPlanRun>();
    // The engine gets the address of this object's connection, so the plan run must not be used
    // after this object is gone.
    run->engine->connection = &connection;
    return run;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
