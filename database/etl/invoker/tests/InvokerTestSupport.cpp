/*
 * Provides the shared fixture and helpers for tests that run an ETL invoker against an installed
 * MySQL-type database. The database and its pool are created once per test suite, while the
 * cleaning statements, the log capture and the retry hook are set up again for each test. Invokers
 * from the fixture borrow connections from that pool, whereas Execute and Query go by the
 * connection string. The logger's sinks and the retry wait are global state, so SetUp and TearDown
 * must stay a matching pair.
 */
#include "database/etl/invoker/tests/InvokerTestSupport.h"

#include <algorithm>

#include "database/etl/testing/TestTranslator.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/SharedInstalledDatabase.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

namespace
{

namespace TraceLog = Brix::Common::TraceLog;

// What the tests write, removed before each test.
constexpr const char* kCleanUp[] = {
    "DROP TRIGGER IF EXISTS threatsmute_fails",
    "DROP TRIGGER IF EXISTS threatsmute_deadlock",
    "DROP TRIGGER IF EXISTS static_ids_deadlock",
    "DROP TABLE IF EXISTS plugin_rows",
    "DELETE FROM tbl_key_value_pairs WHERE pair_key = '_log_seq_CSN'",
    "DELETE FROM tblf_threatsmute_event",
    "DELETE FROM tblf_audit_event",
    "DELETE FROM tblf_computercloningtickets_status",
    "DELETE FROM tbl_log_kf_per_source",
    "DELETE FROM tblf_threat_event",
    "DELETE FROM tblf_scan_event",
    "DELETE FROM fact_fe_threat_event",
    "DELETE FROM tblf_functionality_computer_status",
    "DELETE FROM tbl_changes",
    "DELETE FROM tbl_static_object_ids WHERE object_id >= 1000",
};

}  // namespace

std::unique_ptr<Brix::Testing::CSharedInstalledDatabase> InvokerDatabaseTest::s_database;
std::unique_ptr<Brix::Testing::TestPool> InvokerDatabaseTest::s_pool;

// The database type is fixed to MySQL and the fifth base argument to null, so a test chooses only
// what the parameters offer.
CTestInvoker::CTestInvoker(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                           std::shared_ptr<Brix::Common::Kernel::ITranslator> translator,
                           bool recoveringFromBackup,
                           std::shared_ptr<TableChanges::TableChangesStatus> tableChanges,
                           std::shared_ptr<ETL::CMemoryTableImprintManager> imprints)
    : CETLInvoker(std::move(pool), DatabaseType::MySQL, std::move(translator), std::move(imprints), nullptr,
                  recoveringFromBackup, std::move(tableChanges))
{
}

// Replaces the lookup of the server's identity with a constant answer. The count lets a test see
// whether the invoker asks again or reuses what it has.
void CTestInvoker::GetServerUuid(ServerIdentity& identity)
{
    ++serverLookups;
    identity = {7, "00000000-0000-0000-7000-000000000001"};
}

// Appends to all four lists at once, because Run matches them by index. The item's csn is not
// passed on.
void Batch::Add(const CETLInternalLogItem& item)
{
    metadatas.push_back(item.metadata);
    datas.push_back(item.data);
    idLookups.push_back(item.idLookups);
    sourceIds.push_back(item.sourceId);
}

bool Batch::RunOn(CETLInvoker& invoker)
{
    return invoker.Run(metadatas, datas, idLookups, sourceIds);
}

// The database must exist before the pool, which is built from its connection string.
void InvokerDatabaseTest::SetUpTestSuite()
{
    // Links the database tests' logging set-up, which the pooled code needs.
    Brix::Testing::DatabaseLog();
    s_database = std::make_unique<Brix::Testing::CSharedInstalledDatabase>();
    s_pool = std::make_unique<Brix::Testing::TestPool>(Brix::Testing::MakePool(
        s_database->ConnectionString(), Brix::Testing::CPooledScratchDatabase::SmallPool()));
}

void InvokerDatabaseTest::TearDownTestSuite()
{
    // Takes things down in reverse order: the pool is shut down and released while the database it
    // connects to still exists.
    s_pool->pool->Shutdown();
    s_pool.reset();
    s_database.reset();
}

void InvokerDatabaseTest::SetUp()
{
    // Runs in the order of the array, so triggers left by an earlier test are gone before the rows
    // are deleted.
    for (const char* statement : kCleanUp)
        Execute(statement);
    m_log = std::make_shared<Brix::Testing::CCaptureSink>();
    TraceLog::LoggersModuleState::GetLoggerForScope(TraceLog::LoggerScope::Etl)->sinks().push_back(m_log);
    // The hook captures this fixture, so it must not outlive it; TearDown removes it.
    SetTransactionRetryWait(
        [this]
        {
            // The count goes up first, so an action that reads RetryWaits() sees 1 during the
            // first wait and can act on one particular attempt.
            ++m_waits;
            if (m_onWait)
                m_onWait();
        });
}

void InvokerDatabaseTest::TearDown()
{
    SetTransactionRetryWait(nullptr);
    auto& sinks = TraceLog::LoggersModuleState::GetLoggerForScope(TraceLog::LoggerScope::Etl)->sinks();
    // Removes only this test's sink, since the logger is shared and keeps its other sinks.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), m_log), sinks.end());
}

std::unique_ptr<CTestInvoker> InvokerDatabaseTest::Invoker(
    bool recoveringFromBackup, std::shared_ptr<TableChanges::TableChangesStatus> tableChanges,
    std::shared_ptr<ETL::CMemoryTableImprintManager> imprints)
{
    return std::make_unique<CTestInvoker>(Pool(), std::make_shared<Brix::Testing::CTestTranslator>(),
                                          recoveringFromBackup, std::move(tableChanges), std::move(imprints));
}

std::shared_ptr<Brix::Database::Common::IConnectionPool> InvokerDatabaseTest::Pool() const
{
    return s_pool->pool;
}

void InvokerDatabaseTest::Execute(const std::string& sql) const
{
    // Does not use the pool, so the statement runs outside any transaction that a test holds open.
    Brix::Testing::ExecuteOn(s_database->ConnectionString(), sql);
}

std::string InvokerDatabaseTest::Query(const std::string& sql) const
{
    return Brix::Testing::QueryText(s_database->ConnectionString(), sql);
}

// Runs on the transaction's own connection, so the change belongs to that transaction and shares
// its commit or rollback.
void InvokerDatabaseTest::ExecuteOn(CTransaction& transaction, const std::string& sql)
{
    transaction.GetConnection().direct_exec(sql.c_str());
}

// Writes the counter row inside the caller's transaction; SetUp deletes the row with this key
// before the next test.
void InvokerDatabaseTest::UpsertCounterOn(CTransaction& transaction, const std::string& value) const
{
    UpsertKeyValue(transaction.GetConnection(), DatabaseType::MySQL, "_log_seq_CSN", value);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
