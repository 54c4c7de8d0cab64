/*
 * Writes received logs to the database, one log type at a time, each type by its own JSON plan.
 * Run groups the logs and hands each group to ProcessETLDataOne, which repeats RunAttempt through
 * the retry helper. An attempt locks the shared log counter, numbers the logs, runs the engine and
 * stores the advanced counter, all in one transaction. Plug-ins are called around the plan and
 * inside that transaction, and can send logs of their own through WriteLogs. A plan that fails for
 * one log type does not keep the next types from running.
 */
#include "database/etl/invoker/ETLInvoker.h"

#include <charconv>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <json/reader.h>
#include <json/value.h>
#include <spdlog/spdlog.h>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/invoker/BRIXLogContainer.h"
#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/mappers/TableManager.h"
#include "database/etl/operators/BRIXTranslator.h"
#include "database/etl/operators/ICUSortKeyTranslator.h"
#include "database/etl/plan/DictionaryManager.h"
#include "database/etl/processing/ThreadScanUpdateStatement.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/odbc/ModuleFeatureToggling.h"
#include "database/tags/ScopedTableChange.h"
#include "database/tags/ScopedTableChangeDAO.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/Stopwatch.h"
#include "infrastructure/utilities/LocaleRegistry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

namespace
{

// Key of the one row that holds the next unused number. All log types draw from it, so the numbers
// run on across types.
constexpr const char* kLogSequenceKey = "_log_seq_CSN";
constexpr int kCounterMaxLongSize = 32768;

// The counter row is read with a locking read, so that two runs at once
// meet on it (one waits, or both fail as a deadlock and are repeated)
// instead of handing out the same numbers.
constexpr const char* kReadCounterMySql =
    "SELECT tbl_key_value_pairs.pair_value FROM tbl_key_value_pairs WHERE tbl_key_value_pairs.pair_key = "
    ":p1<char[128]> FOR UPDATE;";
// UPDLOCK makes a second reader with the same hint wait, and HOLDLOCK keeps the lock until the
// transaction ends, covering the key's range even while the row does not exist yet.
constexpr const char* kReadCounterMsSql =
    "SELECT dbo.tbl_key_value_pairs.pair_value FROM dbo.tbl_key_value_pairs WITH (UPDLOCK, HOLDLOCK) WHERE "
    "dbo.tbl_key_value_pairs.pair_key = :p1<char[128]>;";

// The three log types whose commit also records a table change.
bool RecordsTableChange(std::int32_t logType)
{
    return logType == 13 || logType == 14 || logType == 15;
}

// After the plan of either of these two types, Run also calls UpdateThreatScanRelationship.
constexpr std::int32_t kThreatEvent = 93;
constexpr std::int32_t kScanEvent = 94;

std::string LogTypeName(std::int32_t logType)
{
    return Brix::Common::Logs::GetLogTypeName(logType);
}

// Turns invalid JSON into an exception that carries the parser's text. ProcessETLDataOne calls
// this before it opens a transaction, so a bad plan costs no database work and no retry.
Json::Value ParsePlan(const std::string& planText)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value plan;
    std::string errors;
    if (!reader->parse(planText.data(), planText.data() + planText.size(), &plan, &errors))
        throw std::runtime_error("Parsing ETL CLogsETLMapper plan: " + errors);
    return plan;
}

// Accepts a whole decimal number and nothing else: "42" and "+42" give 42, while "42x", "+-42" and
// "+" throw invalid_argument, and a value beyond 64 bits throws out_of_range.
std::int64_t ParseCounter(const std::string& text)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars takes a minus sign but no plus sign.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("CETLInvoker::ReadLogSequenceCsn: value out of range: " + text);
    // from_chars stops quietly at the first character that is not a digit, so trailing text shows
    // only in the stop position.
    if (error != std::errc() || stop != end)
        throw std::invalid_argument("CETLInvoker::ReadLogSequenceCsn: not a number: " + text);
    return value;
}

}  // namespace

template <typename Interface>
DatabaseType CETLInvoker::BaseCallbacksImpl<Interface>::GetDatabaseType() const
{
    return invoker->GetDatabaseType();
}

template <typename Interface>
std::shared_ptr<Brix::Database::Common::IConnectionPool>
CETLInvoker::BaseCallbacksImpl<Interface>::GetConnectionPool() const
{
    return invoker->GetConnectionPool();
}

// Goes through the cached identity instead of the virtual GetServerUuid, so plug-ins that ask
// repeatedly do not repeat the lookup.
template <typename Interface>
const ServerIdentity& CETLInvoker::BaseCallbacksImpl<Interface>::GetServerUuid()
{
    return invoker->GetServerIdentity();
}

template <typename Interface>
std::shared_ptr<spdlog::logger> CETLInvoker::BaseCallbacksImpl<Interface>::GetLogger() const
{
    return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Etl);
}

template <typename Interface>
bool CETLInvoker::BaseCallbacksImpl<Interface>::IsRecoveringFromBackup() const
{
    return invoker->IsRecoveringFromBackup();
}

// The member definitions above are visible only in this source file, so both kinds are
// instantiated here. Another callback interface needs its own line, or its uses elsewhere will not
// link.
template class CETLInvoker::BaseCallbacksImpl<ETLPlugin::ITransactionCallbacks>;
template class CETLInvoker::BaseCallbacksImpl<ETLPlugin::IProcessCallbacks>;

void CETLInvoker::ProcessCallbacksImpl::WriteLogs(LogType logType, Items& items)
{
    CPlugin(*invoker).WriteLogs(logType, items);
}

// Commits only when the work returns true; otherwise the transaction goes out of scope
// uncommitted. The retry helper may call the lambda again, so the work must be able to start over
// from the beginning.
void CETLInvoker::ProcessCallbacksImpl::RunInTransaction(const std::string& name, const Work& work)
{
    ExecuteWithTransactionRetry(invoker->GetDatabaseType(),
                                [&]
                                {
                                    const auto pool = invoker->GetConnectionPool();
                                    // Created inside the lambda, so each attempt gets a fresh
                                    // transaction and callbacks bound to it.
                                    CTransaction transaction(pool, name);
                                    TransactionCallbacksImpl callbacks(invoker, &transaction);
                                    if (work(callbacks))
                                        transaction.Commit();
                                });
}

// Sends the plug-in's logs down the same path as received ones, so they get a transaction of their
// own and numbers from the same counter. The events that Run raises around a plan are not raised
// for them.
void CETLInvoker::CPlugin::WriteLogs(LogType logType, Items& items)
{
    if (items.empty())
        return;
    try
    {
        const std::string plan =
            invoker.GetPlanManager().GetPlan(logType, static_cast<int>(invoker.GetDatabaseType()));
        LogSequenceRange range;
        invoker.ProcessETLDataOne(plan, items, logType, range);
    }
    catch (const std::exception& error)
    {
        invoker.GetLogger()->error("CETLInvoker::CPlugin::WriteLogs: Failed for logtype {}. {}.",
                                   LogTypeName(logType), error.what());
        // Logged here for the log type's name, then passed on so that the calling plug-in learns
        // of the failure.
        throw;
    }
}

CETLInvoker::CETLInvoker(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                         DatabaseType databaseType,
                         std::shared_ptr<Brix::Common::Kernel::ITranslator> translator,
                         std::shared_ptr<ETL::CMemoryTableImprintManager> imprintManager,
                         std::shared_ptr<CModuleFeatureToggling> featureToggles, bool recoveringFromBackup,
                         std::shared_ptr<TableChanges::TableChangesStatus> tableChangesStatus)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_featureToggles(std::move(featureToggles)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Etl)),
      m_imprintManager(std::move(imprintManager)),
      m_translator(std::move(translator)),
      m_recoveringFromBackup(recoveringFromBackup),
      m_tableChangesStatus(std::move(tableChangesStatus)),
      m_plugins(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Etl))
{
    if (!m_translator)
        throw std::runtime_error("CETLInvoker::CETLInvoker: Null translator.");
    // Entry i of the list is the language at langbits position i, so the order must be kept. Both
    // translators of a plan run receive this list.
    const auto& locales = Brix::Common::Library::GetLocaleRegistry();
    const std::uint32_t count = Brix::Common::Library::GetLangbitsLanguageCount(locales);
    m_languages.reserve(count);
    for (std::uint32_t position = 0; position < count; ++position)
        m_languages.push_back(Brix::Common::Library::GetLanguageByLangbitsPosition(locales, position));
}

CETLInvoker::~CETLInvoker() = default;

const ServerIdentity& CETLInvoker::GetServerIdentity()
{
    if (m_serverIdentity.uuid.empty())
    {
        // Resolved into a local first: if GetServerUuid throws, the cached identity stays empty
        // and the next call tries again.
        ServerIdentity resolved;
        GetServerUuid(resolved);
        m_serverIdentity = std::move(resolved);
    }
    return m_serverIdentity;
}

bool CETLInvoker::Run(const std::vector<std::shared_ptr<Brix::Common::Logs::IMetadata>>& metadatas,
                      const std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>& datas,
                      std::vector<IdLookups>& idLookups, const std::vector<std::int32_t>& sourceIds)
{
    if (metadatas.empty())
        return true;
    // The loop below indexes all four lists by the position in the metadata list, so a shorter one
    // would be read past its end.
    if (datas.size() != metadatas.size() || idLookups.size() != metadatas.size() ||
        sourceIds.size() != metadatas.size())
        throw std::invalid_argument("CETLInvoker::Run: the lists of the logs differ in length.");

    // The map orders the groups by log type, and each group keeps batch order. For the types 94,
    // 93, 94, the group 93 runs first with log 1, then 94 with logs 0 and 2.
    std::map<std::int32_t, Items> groups;
    for (std::size_t i = 0; i < metadatas.size(); ++i)
    {
        const std::int32_t logType = metadatas[i]->GetLogType();
        groups[logType].emplace_back(metadatas[i], datas[i], std::move(idLookups[i]), sourceIds[i]);
    }

    bool failed = false;
    std::string failures;
    LogSequenceRange range;
    for (auto& [number, items] : groups)
    {
        const auto logType = static_cast<LogType>(number);
        const std::string name = LogTypeName(number);
        ProcessCallbacksImpl callbacks(this);
        bool skipPlan = false;
        // A plug-in that returns false marks the whole batch as failed, but only skipPlan keeps
        // the plan from running.
        if (!m_plugins.OnProcessETLDataOne(skipPlan, callbacks, items, logType))
        {
            failures += name + ": Plugin failed.";
            failed = true;
        }
        if (!skipPlan)
        {
            try
            {
                const std::string plan = m_planManager.GetPlan(number, static_cast<int>(m_databaseType));
                ProcessETLDataOne(plan, items, logType, range);
                // The plan's transaction is already committed here. If this step throws, the log
                // type counts as failed although its rows stay written.
                if (number == kThreatEvent || number == kScanEvent)
                    UpdateThreatScanRelationship(sourceIds, range, logType);
            }
            catch (const std::exception& error)
            {
                // The error is collected instead of rethrown, so the remaining log types still get
                // their turn.
                failures += name + ": " + error.what() + "\n";
                m_logger->info("ETL Failed to execute plan for logtype {}: {}", name, error.what());
                failed = true;
            }
        }
        // Reached after a skipped or failed plan too, so a plug-in can end here what it began in
        // OnProcessETLDataOne.
        if (!m_plugins.OnFinishedProcessETLDataOne(callbacks, items, logType))
            failed = true;
    }
    if (failed)
    {
        m_logger->error("ETL: Failed to execute plans: {}", failures);
        return false;
    }
    return true;
}

void CETLInvoker::UpdateThreatScanRelationship(const std::vector<std::int32_t>& sourceIds,
                                               const LogSequenceRange& range, LogType logType)
{
    // The work is done by constructing the temporary. The block is half-open: its first number,
    // then the one after its last.
    CThreadScanUpdateStatement(static_cast<std::int32_t>(m_databaseType), m_pool, m_logger, sourceIds,
                               range.first, range.next, logType);
}

void CETLInvoker::ProcessETLDataOne(const std::string& planText, Items& items, LogType logType,
                                    LogSequenceRange& range)
{
    const std::string name = LogTypeName(logType);
    m_logger->info("ETL CLogsETLMapper: Starting plan for logtype: {} - number of logs:{}", name,
                   items.size());
    // An empty list opens no transaction and uses up no numbers.
    if (items.empty())
        return;
    // Plan and feature toggle are read once, outside the retried part, so every attempt runs with
    // the same settings. Without a toggles object the optimization is off.
    const Json::Value plan = ParsePlan(planText);
    const bool dimensionImprints =
        m_featureToggles && m_featureToggles->IsDimensionImprintsOptimizationEnabled();
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    try
                                    {
                                        RunAttempt(plan, items, logType, range, dimensionImprints);
                                    }
                                    catch (...)
                                    {
                                        // The attempt was rolled back: the imprints may name the
                                        // dimension rows it inserted, which no longer exist.
                                        if (m_imprintManager)
                                            m_imprintManager->Clear();
                                        // The retry helper has to see the exception to decide
                                        // whether the attempt is repeated.
                                        throw;
                                    }
                                });
}

// Makes one complete attempt. The engine, its managers and the log container are built anew each
// time, so a repeated attempt inherits nothing from their failed predecessors.
void CETLInvoker::RunAttempt(const Json::Value& plan, Items& items, LogType logType, LogSequenceRange& range,
                             bool dimensionImprints)
{
    const std::int32_t number = logType;
    const std::string name = LogTypeName(number);
    CTransaction transaction(m_pool, "ProcessETLDataOne");
    TransactionCallbacksImpl callbacks(this, &transaction);

    ETL::CExecutorEngine engine;
    // The engine writes on the transaction's own connection, so its rows and the counter commit or
    // roll back together.
    engine.connection = &transaction.GetConnection();
    engine.databaseType = m_databaseType;
    engine.dictionaryManager = std::make_shared<ETL::CDictionaryManager>();
    engine.tableManager = std::make_shared<ETL::CTableManager>();
    engine.scanFlag = true;
    engine.dumpNetwork = true;
    engine.secondFlag = true;
    engine.imprints = dimensionImprints;
    engine.resources["compare"] = std::make_shared<ETL::CICUSortKeyTranslator>(m_translator, m_languages);
    engine.resources["rid2string"] = std::make_shared<ETL::CBRIXTranslator>(m_translator, m_languages);
    // Registered while still empty and filled further down; the engine's resource and the local
    // pointer share one object.
    auto logs = std::make_shared<ETL::CBRIXLogContainer>();
    engine.resources["scan_proto"] = logs;
    // Only a raw pointer is passed on. The invoker's shared pointer keeps the manager alive for as
    // long as the engine runs.
    engine.resources["dimFingerprint"] =
        std::make_shared<ETL::CDimensionTableImprints>(m_imprintManager.get());

    // Must come before the numbering: the row lock keeps other runs from reading the same base
    // until this transaction ends.
    const std::int64_t base = ReadLogSequenceCsn(transaction);
    // A plug-in may change the list in OnTransactionStarted; the block stays
    // the one numbered here.
    const auto count = static_cast<std::int64_t>(items.size());
    // With a base of 100 and three logs, the logs get 100, 101 and 102. The range becomes 100 to
    // 103, and 103 is the base that the next run reads.
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].csn = base + static_cast<std::int64_t>(i);
    range.first = base;

    // Called after the numbering, so plug-ins see the numbers, and before Fill, which copies the
    // items' parts into the lists. A later change to the item list would not reach the plan.
    m_plugins.OnTransactionStarted(callbacks, items, logType);
    logs->Fill(items);

    // Starts after the wait for the counter lock, so the logged duration covers the plan, the
    // counter write, the plug-in event and the commit.
    const Brix::Common::TraceLog::CStopwatch stopwatch;
    engine.Run(plan);
    range.next = base + count;
    // Stored in the same transaction as the rows. A rollback undoes both, and the numbers are
    // handed out again by the next attempt.
    WriteLogSequenceCsn(transaction, range.next);
    // Last point at which plug-ins can add work to this transaction; an exception from here skips
    // the commit.
    m_plugins.OnTransactionBeforeCommit(callbacks, range, items, logType);

    if (RecordsTableChange(number))
    {
        TableChanges::ScopedTableChangeDAO dao(&transaction.GetConnection(), m_databaseType);
        // The change is added before the commit and published only after it, so the shared status
        // does not announce a change that could still be rolled back.
        TableChanges::ScopedTableChange change(m_tableChangesStatus.get(), &dao);
        // Takes the source ids from the filled container, so they match the logs the plan saw,
        // including what plug-ins changed. A source with several logs appears several times.
        change.Add(number, std::vector<std::uint32_t>(logs->sourceIds.begin(), logs->sourceIds.end()));
        transaction.Commit();
        change.Publish();
    }
    else
    {
        transaction.Commit();
    }

    // Passed as one finished string without format arguments, so the braces around the statistics
    // are logged as plain text.
    m_logger->info(
        "ETL CLogsETLMapper: Finishing plan for logtype: " + name + ". LogCount: " + std::to_string(count) +
        ". Duration: " + fmt::format("{:w}", stopwatch) + ". Statistics: {" + engine.GetStatisticsText() +
        "}" + ". Parsing: " + std::to_string(engine.parsingMs) +
        "ms, init: " + std::to_string(engine.initMs) + "ms, exec: " + std::to_string(engine.execMs) + "ms" +
        ". Enable-dim-opt: " + (dimensionImprints ? "1" : "0") + ".");
    const std::string additional = engine.GetSqlText();
    if (!additional.empty())
        m_logger->info("ETL CLogsETLMapper: Additional plan statistics for logtype: {} {}", name, additional);
    if (dimensionImprints && m_imprintManager)
        m_logger->info("ETL CLogsETLMapper: Imprimt memory used {}B.", m_imprintManager->GetMemoryUsed());
}

// Every type other than MSSQL gets the FOR UPDATE form.
const char* CETLInvoker::ReadLogSequenceStatement(DatabaseType databaseType)
{
    return databaseType == DatabaseType::MSSQL ? kReadCounterMsSql : kReadCounterMySql;
}

std::int64_t CETLInvoker::ReadLogSequenceCsn(CTransaction& transaction)
{
    const char* sql = ReadLogSequenceStatement(m_databaseType);
    COtlNocommitLobStream stream(1, sql, transaction.GetConnection(), true, kCounterMaxLongSize);
    stream << std::string(kLogSequenceKey);
    std::string text;
    if (!stream.eof())
        stream >> text;
    // A missing row and an empty value both start the numbering at 1. Any other text must parse,
    // or the attempt fails before a log is numbered.
    if (text.empty())
        return 1;
    return ParseCounter(text);
}

// Stores the number as decimal text, the form that ParseCounter reads back.
void CETLInvoker::WriteLogSequenceCsn(CTransaction& transaction, std::int64_t value)
{
    UpsertKeyValue(transaction.GetConnection(), m_databaseType, kLogSequenceKey, std::to_string(value));
}

// Run does not raise this event, nor its counterpart below; whoever drives the loop has to call
// both. The callbacks are not bound to a transaction, so a plug-in that needs one uses
// RunInTransaction.
void CETLInvoker::OnBeginETLLoop()
{
    ProcessCallbacksImpl callbacks(this);
    m_plugins.OnBeginETLLoop(callbacks);
}

void CETLInvoker::OnFinishedETLLoop()
{
    ProcessCallbacksImpl callbacks(this);
    m_plugins.OnFinishedETLLoop(callbacks);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
