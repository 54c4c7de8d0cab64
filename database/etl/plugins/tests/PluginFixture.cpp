/*
 * Gives the plug-in tests a scratch MySQL database, an invoker that runs one batch through the
 * real plans, and builders for logs and UUIDs. Pool connections can be told to fail their next
 * commit like a deadlock victim, either by the name a connection is acquired under or through an
 * open transaction. An armed failure is used up by one commit, so the repeated attempt goes
 * through. Results are read back over a separate connection, which sees only what was committed.
 */
#include "database/etl/plugins/tests/PluginFixture.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "database/connection/OtlConnectionResource.h"
#include "database/etl/plugins/LogRecordHelpers.h"
#include "database/etl/testing/TestTranslator.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/logs/SymbolValues.h"
#include "database/odbc/ModuleFeatureToggling.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlTypes.h"
#include "database/pool/QosConnectionPoolInterceptor.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/tags/TableChangesStatus.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "kernel/testing/LogCapture.h"

namespace Brix::Testing
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::COtlConnectionResource;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

/// A connection whose next commit can be made to fail as a deadlock victim's,
/// without committing.
class CDeadlockingCommitConnection : public COtlConnectionResource
{
public:
    void Commit() override
    {
        // exchange reads and disarms in one step, so one arming fails one commit. 1213 is MySQL's
        // deadlock error, the number by which the failure is recognised as worth repeating.
        if (failNextCommit.exchange(false))
            throw otl_exception("Deadlock found when trying to get lock; try restarting transaction", 1213);
        COtlConnectionResource::Commit();
    }

    // Without this override, connections made from a CDeadlockingCommitConnection would be plain
    // ones, and FailNextCommitOf would reject them. The new connection starts unarmed.
    std::shared_ptr<Brix::Database::Common::CConnectionResource> CreateNew() override
    {
        return std::make_shared<CDeadlockingCommitConnection>();
    }

    std::atomic<bool> failNextCommit{false};
};

void FailNextCommitOf(const std::shared_ptr<COtlConnectionResource>& connection)
{
    auto* deadlocking = dynamic_cast<CDeadlockingCommitConnection*>(connection.get());
    // A null pointer ends here as well, because dynamic_cast of null gives null. Throwing keeps a
    // test from passing with a failure that was never armed.
    if (deadlocking == nullptr)
        throw std::logic_error("the connection cannot fail its commit");
    deadlocking->failNextCommit = true;
}

PoolOptions DeadlockingPool()
{
    // A plug-in may open a transaction of its own inside the plan's (the
    // server's identity is resolved that way), so more than one connection.
    PoolOptions options = CPooledScratchDatabase::SmallPool();
    options.maximum = 4;
    // The pool's connections come from this prototype through CreateNew, which is what makes each
    // of them able to fail.
    options.prototype = std::make_shared<CDeadlockingCommitConnection>();
    return options;
}

}  // namespace

/// Arms the commit of connections handed out under a name; runs after the
/// pool's own check of the connection, whose commit must not take the failure.
class CPluginDatabase::CCommitFailures : public Brix::Database::Database::CQosConnectionPoolInterceptor
{
public:
    CCommitFailures() : CQosConnectionPoolInterceptor(nullptr) {}

    void OnAcquired(std::uint64_t id, const std::shared_ptr<Brix::Common::Database::IConnection>& connection,
                    const std::string& name) override
    {
        CQosConnectionPoolInterceptor::OnAcquired(id, connection, name);
        {
            // The lock covers the map only and is released before the connection is touched.
            std::lock_guard lock(m_mutex);
            const auto found = m_armed.find(name);
            // Looked up with find, so that names nobody armed do not fill the map; a count of 0
            // means that earlier acquisitions have used up the failures.
            if (found == m_armed.end() || found->second == 0)
                return;
            --found->second;
        }
        FailNextCommitOf(std::dynamic_pointer_cast<COtlConnectionResource>(connection));
    }

    void Arm(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        // Counts instead of setting a flag: armed twice, the next two connections acquired under
        // the name fail one commit each.
        ++m_armed[name];
    }

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_armed;
};

// Creates only the key-value table and the named star schema tables, which keeps the set-up small.
// A test has to list each table its plans write to, or create it itself.
CPluginDatabase::CPluginDatabase(const std::string& prefix, const std::vector<std::string>& tables)
    : CPooledScratchDatabase(prefix, DeadlockingPool()), m_commitFailures(std::make_shared<CCommitFailures>())
{
    Pool()->SetQosInterceptor(m_commitFailures);
    CreateKeyValueTable();
    Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CStarSchema(
        DatabaseType::MySQL, Pool(),
        Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::GetStarSchemaDocument())
        .CreateTables(tables, false);
}

// For tests that need the whole installed schema: it is taken from the template, over a direct
// connection instead of the pool.
CPluginDatabase::CPluginDatabase(const std::string& prefix)
    : CPooledScratchDatabase(prefix, DeadlockingPool()), m_commitFailures(std::make_shared<CCommitFailures>())
{
    Pool()->SetQosInterceptor(m_commitFailures);
    otl_connect connection;
    connection.rlogon(Cs().c_str(), 0);
    Brix::Testing::InstallFromTemplate(connection);
    connection.logoff();
}

// Rows come back separated by ';' and columns by '|', as in "01|4|0;01|6|0". The connection is
// opened for this query alone, so it neither takes one from the pool nor uses up an armed failure.
std::string CPluginDatabase::Rows(const std::string& sql) const
{
    otl_connect connection;
    connection.rlogon(Cs().c_str(), 0);
    const std::string text = RowsText(ResultRows(connection, sql));
    connection.logoff();
    return text;
}

CTestInvoker::CTestInvoker(const CPluginDatabase& database,
                           const std::vector<std::shared_ptr<ETLUtils::ETLPlugin>>& plugins,
                           bool recoveringFromBackup)
    : CETLInvoker(
          database.Pool(), DatabaseType::MySQL, std::make_shared<CTestTranslator>(), nullptr,
          std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CModuleFeatureToggling>(),
          recoveringFromBackup,
          std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges::TableChangesStatus>())
{
    // Added in the order given, which is the order in which the events reach them.
    for (const auto& plugin : plugins)
        GetPluginsSet().Add(plugin);
}

// Takes effect on the next connection acquired under `name`, so it has to be called before the
// transaction starts; for one already open there is FailNextCommit.
void CPluginDatabase::FailCommitOfNextTransaction(const std::string& name) const
{
    m_commitFailures->Arm(name);
}

void FailNextCommit(Brix::Database::Common::DAL::OdbcOtl::CTransaction& transaction)
{
    FailNextCommitOf(transaction.GetConnectionResource());
}

// Answers with the test's own identity instead of asking the database, and counts the calls so
// that a test can see how often it was needed.
void CTestInvoker::GetServerUuid(ETLUtils::ServerIdentity& identity)
{
    ++serverLookups;
    identity = server;
}

// Run takes parallel vectors, in which the same index means the same log, so the four are filled
// together. The metadata and data pointers are shared with `batch`: what the run changes in a
// record is visible to the test afterwards.
bool CTestInvoker::RunBatch(const std::vector<ETLUtils::CETLInternalLogItem>& batch)
{
    std::vector<std::shared_ptr<Brix::Common::Logs::IMetadata>> metadatas;
    std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>> datas;
    std::vector<ETLUtils::IdLookups> idLookups;
    std::vector<std::int32_t> sourceIds;
    for (const auto& item : batch)
    {
        metadatas.push_back(item.metadata);
        datas.push_back(item.data);
        idLookups.push_back(item.idLookups);
        sourceIds.push_back(item.sourceId);
    }
    // Capturing starts just before the run, so lastLog holds this batch's lines only and replaces
    // those of the batch before.
    CLogCapture log;
    const bool done = Run(metadatas, datas, idLookups, sourceIds);
    lastLog = log.Lines();
    return done;
}

ETLUtils::CETLInternalLogItem MakeLog(std::int32_t logType, std::int32_t sourceId, std::int64_t sequenceNo,
                                      const std::function<void(Brix::Common::Logs::CSymbolContainer&)>& fill)
{
    auto data = ETLUtils::MakeSymbolContainer();
    // Called once, before this function returns, so a lambda may capture the caller's locals by
    // reference.
    fill(*data);
    return ETLUtils::CETLInternalLogItem(
        std::make_shared<Brix::Common::Logs::CMetadata>(logType, sequenceNo, -1), data, {}, sourceId);
}

// Reads the added, current templates of one computer back as keys by taking the text of Rows
// apart. No rows give an empty vector.
std::vector<Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::TemplateKey> StoredTemplateKeys(
    const CPluginDatabase& database, std::int32_t source)
{
    const std::string rows = database.Rows(
        "SELECT HEX(Uuid), Version FROM tblf_groupeval_content_status WHERE DeltaAction = 1 AND is_history = "
        "0 "
        "AND SourceUuid_id = " +
        std::to_string(source));
    std::vector<Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::TemplateKey> keys;
    for (std::size_t begin = 0; begin < rows.size();)
    {
        std::size_t end = rows.find(';', begin);
        // The last row has no ';' after it and ends with the text.
        if (end == std::string::npos)
            end = rows.size();
        const std::string row = rows.substr(begin, end - begin);
        const std::size_t bar = row.find('|');
        Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::TemplateKey key;
        // Two hex digits make one byte. With the full 32 digits the bar is at 32 and the last
        // step, i = 15, reads positions 30 and 31; a shorter UUID stops at the bar and leaves the
        // remaining bytes as they were.
        for (std::size_t i = 0; i < key.uuid.size() && 2 * i + 1 < bar; ++i)
            key.uuid[i] = static_cast<std::uint8_t>(std::stoi(row.substr(2 * i, 2), nullptr, 16));
        key.version = std::stoll(row.substr(bar + 1));
        keys.push_back(key);
        // Steps over the ';'. After the last row this is one past the size, which also ends the
        // loop.
        begin = end + 1;
    }
    return keys;
}

// The number is written in decimal but read as hex: 77 gives "...000000000077", whose last byte is
// 0x77. Different numbers still give different UUIDs, and the 36 characters fit the buffer.
std::string TestUuid(int n)
{
    char text[40];
    std::snprintf(text, sizeof(text), "00000000-0000-0000-0000-%012d", n);
    return text;
}

// The same UUID without dashes, 20 zeros and 12 digits, for UNHEX in SQL. It has to stay in step
// with TestUuid, or rows inserted by hand would not match the logs.
std::string TestUuidHex(int n)
{
    char text[40];
    std::snprintf(text, sizeof(text), "00000000000000000000%012d", n);
    return text;
}

std::int64_t TimePoint(int year, int month, int day, int hour, int minute, int second)
{
    return Brix::Common::Logs::CalendarToTimePoint(year, month, day, hour, minute, second);
}

Brix::Common::Logs::ISymbolContainer::UTCTime UtcTime(int year, int month, int day, int hour, int minute,
                                                      int second)
{
    return Brix::Common::Logs::TimePointToUtcTime(TimePoint(year, month, day, hour, minute, second));
}

CCountedRetryWaits::CCountedRetryWaits() : count(std::make_shared<std::atomic<int>>(0))
{
    // The lambda holds its own share of the counter, so it stays valid even if it is called after
    // this object is gone.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([counter = count] { ++*counter; });
}

CCountedRetryWaits::~CCountedRetryWaits()
{
    // The wait is set for the whole process, so it is taken out again here; otherwise later tests
    // would go on using this counter.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
}

CDeadlockFirstCommit::CDeadlockFirstCommit(std::int32_t logType)
    : ETLPlugin("CDeadlockFirstCommit"), m_logType(logType)
{
}

void CDeadlockFirstCommit::OnTransactionStarted(ITransactionCallbacks&, Items&, LogType logType)
{
    if (static_cast<std::int32_t>(logType) == m_logType)
        ++started;
}

void CDeadlockFirstCommit::OnTransactionBeforeCommit(ITransactionCallbacks& callbacks,
                                                     const ETLUtils::LogSequenceRange&, Items&,
                                                     LogType logType)
{
    // Without the check of `armed` the repeated attempt would be made to fail too, and so would
    // each one after it.
    if (static_cast<std::int32_t>(logType) != m_logType || armed > 0)
        return;
    ++armed;
    // Only arms the connection: the exception comes from the commit that follows this event, after
    // the plug-ins have done their work in the transaction.
    FailNextCommit(callbacks.GetTransaction());
}

}  // namespace Brix::Testing
