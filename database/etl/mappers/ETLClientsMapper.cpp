/*
 * Keeps an aggregated row per computer and a list of removed objects in step with logs and
 * static-object changes. Update refreshes only the column groups touched by the given log types,
 * and UpdateAll refreshes the groups for an empty computer list; both split the work into steps
 * with a transaction of their own. Object changes arrive through RegisterChanges or
 * OnObjectsChanged and use the caller's transaction work, which these methods never commit. A
 * batch of pure computer modifications takes one common update, and any other batch is handled
 * change by change.
 */
#include "database/etl/mappers/ETLClientsMapper.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <typeinfo>

#include "database/hierarchy/Computer.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::TraceLog::CStopwatch;

constexpr std::int32_t kMapperType = 312;

constexpr std::int32_t kComputerObject = 11;
constexpr std::int32_t kClientTaskObject = 50;

constexpr std::int32_t kCreated = 1;
constexpr std::int32_t kModified = 2;
constexpr std::int32_t kDeleted = 3;
// RegisterChange treats this code exactly like kDeleted.
constexpr std::int32_t kRemovedForGood = 10;

// Log types whose logs change the column groups of an update run.
constexpr std::int32_t kFunctionalityProducts = 14;
// This type leads to more steps than the others: besides the product state, Update refreshes the
// worst problem and the count of problems.
constexpr std::int32_t kFunctionalityProblemsDetails = 15;
constexpr std::int32_t kDeviceInformationOrigin = 257;

// Stream settings of the change-registration statements.
constexpr int kMaxLongSize = 32768;

// Log types whose logs change the count of unmuted threats: firewall,
// threat, HIPS, alert, blocked-file and filtered-website events.
std::set<std::int32_t> ThreatLogTypes()
{
    return {88, 93, 102, 162, 166, 222};
}

}  // namespace

CETLClientsMapper::CETLClientsMapper(DatabaseType databaseType,
                                     std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                     CStaticObjectChangesMapper* changesMapper)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database)),
      m_changesMapper(changesMapper)
{
}

CETLClientsMapper::~CETLClientsMapper() = default;

std::int32_t CETLClientsMapper::GetMapperType()
{
    return kMapperType;
}

void CETLClientsMapper::SetTranslator(const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator)
{
    m_translator = translator;
}

// ByDatabaseType ends with this call and has no return after it, so this function must always
// throw.
void ThrowUnknownDatabaseType(DatabaseType type)
{
    throw std::runtime_error("Unknown database type " + std::to_string(static_cast<int>(type)));
}

// Picks one of two texts, Microsoft SQL Server first and MySQL second. Swapping the arguments
// would compile and send the wrong dialect.
const char* CETLClientsMapper::ByDatabaseType(const char* mssql, const char* mysql) const
{
    if (m_databaseType == DatabaseType::MSSQL)
        return mssql;
    if (m_databaseType == DatabaseType::MySQL)
        return mysql;
    ThrowUnknownDatabaseType(m_databaseType);
}

// Runs the step in a transaction of its own and commits after it returns; an exception from the
// step skips the commit. Each attempt opens a new transaction and calls the step again, so a step
// must bear being run more than once.
void CETLClientsMapper::RunStep(const std::string& name, const std::function<void(CTransaction&)>& step)
{
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    CTransaction transaction(m_pool, name);
                                    step(transaction);
                                    transaction.Commit();
                                });
}

// Each step commits separately, so when a later one throws, the earlier ones stay in the database.
// The result is always true; failures reach the caller as exceptions.
bool CETLClientsMapper::Update(const Brix::Common::Database::LogTypeComputerIds& computerIds)
{
    std::string logTypes;
    // Each type is followed by a separator, the last one too: types 14 and 88 are logged as [14,
    // 88, ].
    for (const auto& entry : computerIds)
        logTypes += std::to_string(entry.first) + ", ";
    m_logger->trace("ETL Clients: Updating of log types [{}]...", logTypes);

    const auto threatLogTypes = ThreatLogTypes();
    const CStopwatch stopwatch;
    // Column groups already brought up to date in this call: the endpoint
    // product's update state, the worst functionality problem and the
    // device origin.
    bool updatedProductState = false;
    bool updatedWorstProblem = false;
    bool updatedDeviceOrigin = false;
    for (const auto& [logType, computers] : computerIds)
    {
        if ((logType == kFunctionalityProducts || logType == kFunctionalityProblemsDetails) &&
            !updatedProductState)
            RunStep("CETLClientsMapper::Update::updatedPOMRELU",
                    [&](CTransaction& transaction)
                    {
                        updatedPOMRELU(transaction, computers);
                        // The flag is tested only before the step starts, so a repeated attempt
                        // still runs the update although the first one has already set it.
                        updatedProductState = true;
                    });
        if (logType == kFunctionalityProblemsDetails)
        {
            if (!updatedWorstProblem)
                RunStep("CETLClientsMapper::Update::updatedWFPD",
                        [&](CTransaction& transaction)
                        {
                            updatedWFPD(transaction, computers);
                            updatedWorstProblem = true;
                        });
            // Has no flag, unlike the two steps before it, and runs whenever this log type is met.
            RunStep("CETLClientsMapper::Update::UpdateCountOfFunctionalityProblemsDetails",
                    [&](CTransaction& transaction)
                    { UpdateCountOfFunctionalityProblemsDetails(transaction, computers); });
        }
        if (logType == kDeviceInformationOrigin && !updatedDeviceOrigin)
            RunStep("CETLClientsMapper::Update::UpdateDeviceOrigin",
                    [&](CTransaction& transaction)
                    {
                        UpdateDeviceOrigin(transaction, computers);
                        updatedDeviceOrigin = true;
                    });
    }

    // The computers of all threat log types are joined so that the threat count is updated in one
    // step. With computers 5 and 7 under type 88, and 7 and 9 under type 93, the step gets 5, 7
    // and 9.
    ComputerIds threatComputers;
    for (const auto& [logType, computers] : computerIds)
        if (threatLogTypes.count(logType) != 0)
            threatComputers.insert(threatComputers.end(), computers.begin(), computers.end());
    // Without computers from a threat log type no transaction is opened for this step.
    if (!threatComputers.empty())
    {
        // std::unique drops only equal neighbours, so the list must be sorted first.
        std::sort(threatComputers.begin(), threatComputers.end());
        threatComputers.erase(std::unique(threatComputers.begin(), threatComputers.end()),
                              threatComputers.end());
        RunStep("CETLClientsMapper::Update::updatedFT",
                [&](CTransaction& transaction) { updatedFT(transaction, threatComputers, false); });
    }

    m_logger->info("ETL Clients: Updating of log types [{}] takes: {:w}", logTypes, stopwatch);
    return true;
}

// Updates the computers first and commits them, then runs eight separate steps and finally the
// remote host update. An exception ends the run there, with the finished steps already committed.
// As in Update, the result is always true.
bool CETLClientsMapper::UpdateAll()
{
    m_logger->trace("ETL Clients: Updating of all required log types...");
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    // The work records no static-object changes of its own.
                                    CTransactionWork work(m_databaseType, m_pool,
                                                          "CETLClientsMapper::UpdateAll", nullptr, nullptr);
                                    UpdateComputers(work);
                                    work.Commit();
                                });

    // Started after the computers are updated, so the logged time leaves that part out.
    const CStopwatch stopwatch;
    // The steps share this one empty list, where Update passes them the computers of a log type.
    const ComputerIds all;
    RunStep("CETLClientsMapper::UpdateAll::UpdatedHwDetectionDetails",
            [&](CTransaction& transaction) { UpdatedHwDetectionDetails(transaction); });
    RunStep("CETLClientsMapper::UpdateAll::updatedFCS",
            [&](CTransaction& transaction) { updatedFCS(transaction, all); });
    RunStep("CETLClientsMapper::UpdateAll::updatedPOMRELU",
            [&](CTransaction& transaction) { updatedPOMRELU(transaction, all); });
    RunStep("CETLClientsMapper::UpdateAll::updatedWFPD",
            [&](CTransaction& transaction) { updatedWFPD(transaction, all); });
    RunStep("CETLClientsMapper::UpdateAll::updatedPOCNT",
            [&](CTransaction& transaction) { updatedPOCNT(transaction); });
    // The last argument is true here and false in Update, the only other place in these methods
    // that calls updatedFT.
    RunStep("CETLClientsMapper::UpdateAll::updatedFT",
            [&](CTransaction& transaction) { updatedFT(transaction, all, true); });
    RunStep("CETLClientsMapper::UpdateAll::UpdateCountOfFunctionalityProblemsDetails",
            [&](CTransaction& transaction) { UpdateCountOfFunctionalityProblemsDetails(transaction, all); });
    RunStep("CETLClientsMapper::UpdateAll::UpdateDeviceOrigin",
            [&](CTransaction& transaction) { UpdateDeviceOrigin(transaction, all); });
    // Called without RunStep, so neither a transaction nor a retry is put around it here.
    UpdateRemoteHostFromDimension();
    m_logger->trace("ETL Clients: Updating of all required log types takes: {:w}", stopwatch);
    return true;
}

// Runs one statement inside the caller's work and does not commit. The bind function must write a
// value for each placeholder, in their order; with a buffer of one row the statement is executed
// when the last one arrives.
void CETLClientsMapper::ExecuteBound(CTransactionWork& work, const std::string& sql,
                                     const std::function<void(otl_nocommit_stream&)>& bind)
{
    auto& connection = work.GetConnection();
    // Set before the stream is opened, and it stays set on the connection after this method
    // returns.
    connection.set_max_long_size(kMaxLongSize);
    otl_nocommit_stream statement(1, sql.c_str(), connection);
    bind(statement);
}

// Turns one object change into changes of the aggregate and removed-object tables. The parameters
// without a name are ignored. Everything is written through the given work, so it is committed or
// lost together with the object change itself.
void CETLClientsMapper::RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t,
                                       const std::string& objectUuid, const std::string&,
                                       std::int32_t operation, std::int64_t, std::int64_t,
                                       const CDatabaseRecord& record)
{
    const bool created = operation == kCreated;
    const bool removed = operation == kDeleted || operation == kRemovedForGood;
    // Computers are handled when created, modified or removed, client tasks only when created or
    // removed. A modified client task (type 50, operation 2) is therefore ignored, while a
    // computer with operation 10 (type 11) is removed.
    const bool handled = objectType == kComputerObject
                             ? created || removed || operation == kModified
                             : objectType == kClientTaskObject && (created || removed);
    if (!handled)
        return;
    const std::int32_t objectId = record.GetObjectId();
    const bool mysql = m_databaseType == DatabaseType::MySQL;

    // Client tasks have no row in the computer aggregate, so only the list of removed objects
    // changes.
    if (objectType == kClientTaskObject)
    {
        if (created)
            UnregisterRemovedObject(work, objectId, objectType);
        else
            RegisterRemovedObject(work, objectId, objectType);
        return;
    }

    if (operation == kModified)
    {
        UpdateComputer(objectId, work);
        return;
    }
    if (created)
    {
        // The pointer form of the cast yields null for a wrong record type, so the error can be
        // thrown with a text that names this method.
        const auto* computer = dynamic_cast<const CComputer*>(&record);
        if (!computer)
            throw std::runtime_error(
                std::string(
                    "CETLClientsMapper::RegisterChange: Failed to cast databaseRecord to CComputer: ") +
                std::bad_cast().what());
        // The uuid is bound as 16 raw bytes, not as its dashed text. The four values must follow
        // the order of the columns.
        ExecuteBound(work,
                     mysql
                         ? "INSERT INTO     tbl_computers_aggr (computer_id, computer_uuid, computer_muted, "
                           "group_parent_id) VALUES(:p1<int>, :p2<raw[16]>, :p3<int>, :p4<int>)"
                         : "INSERT INTO dbo.tbl_computers_aggr (computer_id, computer_uuid, computer_muted, "
                           "group_parent_id) VALUES(:p1<int>, :p2<raw[16]>, :p3<int>, :p4<int>)",
                     [&](otl_nocommit_stream& statement)
                     { statement << objectId << objectUuid << computer->muted << computer->parent_id; });
        // An object that exists again must not stay listed as removed, so its unprocessed entry is
        // taken back.
        UnregisterRemovedObject(work, objectId, objectType);
        return;
    }
    // The aggregate row is found by uuid, while the removed-object entry below is keyed by object
    // id and type.
    ExecuteBound(work,
                 mysql ? "DELETE FROM tbl_computers_aggr where computer_uuid=:p2<raw[16]>"
                       : "DELETE FROM dbo.tbl_computers_aggr where computer_uuid=:p2<raw[16]>",
                 [&](otl_nocommit_stream& statement) { statement << objectUuid; });
    RegisterRemovedObject(work, objectId, objectType);
}

// Keeps at most one unprocessed entry per object and type when calls follow each other.
// Registering object 5 twice leaves one row; once that row is marked as processed, the next
// removal adds a new one. The insert does not name the processed column, so the check finds the
// row later only if the column defaults to 0.
void CETLClientsMapper::RegisterRemovedObject(CTransactionWork& work, std::int32_t objectId,
                                              std::int32_t objectType)
{
    // The MySQL statement has four placeholders for two values, so id and type are bound twice,
    // first for the insert and then for the check.
    if (m_databaseType == DatabaseType::MySQL)
    {
        // A second tombstone is added only when the object has no
        // unprocessed one, as the MERGE does on Microsoft SQL Server.
        ExecuteBound(
            work,
            "INSERT INTO tbl_removed_objects (sourceuuid_id, object_type) SELECT :p1<int>, :p2<int> "
            "FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tbl_removed_objects WHERE sourceuuid_id=:p3<int> "
            "AND object_type=:p4<int> AND processed=0)",
            [&](otl_nocommit_stream& statement)
            { statement << objectId << objectType << objectId << objectType; });
        return;
    }
    ExecuteBound(
        work,
        "MERGE INTO tbl_removed_objects AS Target USING (VALUES (:p1<int>, :p2<int>, 0)) AS Source "
        "(sourceuuid_id, object_type, processed) ON Target.sourceuuid_id = Source.sourceuuid_id AND "
        "Target.object_type=Source.object_type AND Target.processed = Source.processed WHEN NOT MATCHED "
        "BY TARGET THEN INSERT (sourceuuid_id, object_type) VALUES (sourceuuid_id, object_type);",
        [&](otl_nocommit_stream& statement) { statement << objectId << objectType; });
}

// Removes only entries that are still unprocessed; processed ones stay. When there is none, the
// statement deletes no row and that is not an error.
void CETLClientsMapper::UnregisterRemovedObject(CTransactionWork& work, std::int32_t objectId,
                                                std::int32_t objectType)
{
    ExecuteBound(
        work,
        m_databaseType == DatabaseType::MySQL
            ? "DELETE FROM tbl_removed_objects where sourceuuid_id=:p1<int> and object_type=:p2<int> and "
              "processed=0"
            : "DELETE FROM dbo.tbl_removed_objects where sourceuuid_id=:p1<int> and "
              "object_type=:p2<int> and processed=0",
        [&](otl_nocommit_stream& statement) { statement << objectId << objectType; });
}

// Looks for the case where every change is a modified computer, which needs a single
// UpdateGroupAndMute call for the whole list. One change of another kind sends the entire batch
// through RegisterChange instead.
void CETLClientsMapper::OnObjectsChanged(CTransactionWork& work, const std::string& userUuid,
                                         const std::vector<StaticObjectChange>& changes)
{
    ComputerIds modifiedComputers;
    for (const StaticObjectChange& change : changes)
    {
        const CDatabaseRecord& record = change.record;
        if (change.operation != kModified || record.GetObjectType() != kComputerObject)
        {
            // Starts again from the first change, because so far identifiers were only collected
            // and nothing was written. With modified computers 5 and 6 followed by a created one,
            // the third change brings the loop here and all three are registered in their given
            // order.
            for (const StaticObjectChange& each : changes)
            {
                const CDatabaseRecord& changed = each.record;
                RegisterChange(work, changed.GetObjectType(), changed.GetObjectSubtype(),
                               changed.GetObjectUuid(), userUuid, each.operation, each.previousGuard,
                               changed.GetVersionGuard(), changed);
            }
            // Leaving here discards the collected identifiers, so the computers already registered
            // one by one are not updated a second time.
            return;
        }
        modifiedComputers.push_back(record.GetObjectId());
    }
    // An empty list of changes also ends here, with no identifiers.
    UpdateGroupAndMute(work, modifiedComputers);
}

void CETLClientsMapper::RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                                        const std::vector<StaticObjectChange>& changes)
{
    // Both entry points share one path, so a change in OnObjectsChanged affects the callers of
    // either.
    OnObjectsChanged(work, userUuid, changes);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
