#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/invoker/ETLInvoker.h"
#include "database/etl/plugins/ETLPlugin.h"
#include "database/groups/TemplateKey.h"
#include "database/logs/SymbolContainer.h"
#include "database/pool/tests/PoolTestSupport.h"

namespace Brix::Testing
{

namespace ETLUtils = Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils;

/// A scratch database with the given star-schema tables and
/// tbl_key_value_pairs, on a pool of one connection that can be told to fail
/// a commit as a deadlock victim (nothing is committed then, and the
/// transaction's end rolls it back).
struct CPluginDatabase : CPooledScratchDatabase
{
    CPluginDatabase(const std::string& prefix, const std::vector<std::string>& tables);
    /// With the installer's whole schema instead: base tables, star schema,
    /// routines and seed rows.
    explicit CPluginDatabase(const std::string& prefix);

    /// The commit of the next transaction opened under `name` fails.
    void FailCommitOfNextTransaction(const std::string& name) const;

    /// Every row of the query, on a connection of its own (RowsText form).
    std::string Rows(const std::string& sql) const;
    void Execute(const std::string& sql) const { ExecuteOn(Cs(), sql); }

private:
    class CCommitFailures;
    std::shared_ptr<CCommitFailures> m_commitFailures;
};

/// The transaction's commit fails as a deadlock victim's; for a transaction
/// on a connection of a CPluginDatabase.
void FailNextCommit(Brix::Database::Common::DAL::OdbcOtl::CTransaction& transaction);

/// The real invoker with a fixed server identity and the given plug-ins,
/// counting how often the identity is asked for.
class CTestInvoker : public ETLUtils::CETLInvoker
{
public:
    CTestInvoker(const CPluginDatabase& database,
                 const std::vector<std::shared_ptr<ETLUtils::ETLPlugin>>& plugins,
                 bool recoveringFromBackup = false);

    void GetServerUuid(ETLUtils::ServerIdentity& identity) override;

    /// Runs one batch through Run, keeping the trace lines it logged.
    bool RunBatch(const std::vector<ETLUtils::CETLInternalLogItem>& batch);

    ETLUtils::ServerIdentity server{900, "0f0e0d0c-0b0a-0908-0706-050403020100"};
    int serverLookups = 0;
    std::vector<std::string> lastLog;
};

/// A log of the type from the computer `sourceId`, with sequence number
/// `sequenceNo`, its values filled by `fill`.
ETLUtils::CETLInternalLogItem MakeLog(std::int32_t logType, std::int32_t sourceId, std::int64_t sequenceNo,
                                      const std::function<void(Brix::Common::Logs::CSymbolContainer&)>& fill);

/// The (template uuid, version) keys of the computer's current, added rows
/// of tblf_groupeval_content_status: what the dynamic-group loader hands over.
std::vector<Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::TemplateKey> StoredTemplateKeys(
    const CPluginDatabase& database, std::int32_t source);

/// The uuid text "00000000-0000-0000-0000-<12 digits of n>".
std::string TestUuid(int n);
/// The same as the upper-case hexadecimal digits that Rows shows.
std::string TestUuidHex(int n);

/// A time point of log values, and the same as a log's time value.
std::int64_t TimePoint(int year, int month, int day, int hour, int minute, int second);
Brix::Common::Logs::ISymbolContainer::UTCTime UtcTime(int year, int month, int day, int hour, int minute,
                                                      int second);

/// Replaces the transaction retry wait while it lives and counts the waits.
struct CCountedRetryWaits
{
    CCountedRetryWaits();
    ~CCountedRetryWaits();
    std::shared_ptr<std::atomic<int>> count;
};

/// A plug-in that makes the commit of the first plan transaction of its log
/// type fail as a deadlock victim's, from that transaction's
/// OnTransactionBeforeCommit.
class CDeadlockFirstCommit : public ETLUtils::ETLPlugin
{
public:
    explicit CDeadlockFirstCommit(std::int32_t logType);
    void OnTransactionStarted(ITransactionCallbacks& callbacks, Items& items, LogType logType) override;
    void OnTransactionBeforeCommit(ITransactionCallbacks& callbacks, const ETLUtils::LogSequenceRange& range,
                                   Items& items, LogType logType) override;

    int started = 0;
    int armed = 0;

private:
    std::int32_t m_logType;
};

}  // namespace Brix::Testing
