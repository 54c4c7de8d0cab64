/*
 * Carries changes in the computers targeted by a client trigger into the database. Each
 * notification goes through RunWithIdTables, which writes the computer identifiers to temporary
 * tables and then calls a stored procedure on the same connection, all in one transaction.
 * DeleteAll and SelectAll work on the task tables directly and accept only the two supported
 * database types. All database work runs under the transaction retry, so each piece must be
 * repeatable from its start.
 */
#include "database/etl/mappers/ETLClientTriggerManagerMapper.h"

#include <spdlog/logger.h>

#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/etl/mappers/ETLSqlHelpers.h"
#include "database/interfaces/ConnectionPool.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Common::Database::ClientTaskAggregateRow;
using Brix::Common::Database::ClientTaskPlanRow;
using Brix::Common::TraceLog::CStopwatch;

// An enumerator other than these two ends in an exception, before DeleteAll or SelectAll builds
// any SQL for it.
void RequireKnownType(DatabaseType databaseType)
{
    if (databaseType != DatabaseType::MySQL && databaseType != DatabaseType::MSSQL)
        throw std::runtime_error("Not implemented for this database type");
}

}  // namespace

CETLClientTriggerManagerMapper::CETLClientTriggerManagerMapper(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CHierarchyMap> hierarchy)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database)),
      m_hierarchy(std::move(hierarchy))
{
}

CETLClientTriggerManagerMapper::~CETLClientTriggerManagerMapper() = default;

std::int32_t CETLClientTriggerManagerMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::ETLClientTriggerManagerMapper);
}

// With a new trigger every computer counts as added. The empty second list still gets its table,
// so the procedure finds both tables, just as in a real synchronisation.
void CETLClientTriggerManagerMapper::ClientTriggerTargetsAfterCreate(
    std::int32_t triggerGroupId, std::int32_t taskId, const std::vector<std::int32_t>& computerIds)
{
    ClientTriggerTargetsSynchronize(triggerGroupId, taskId, computerIds, {});
}

void CETLClientTriggerManagerMapper::ClientTriggerTargetsSynchronize(
    std::int32_t triggerGroupId, std::int32_t taskId, const std::vector<std::int32_t>& addedComputerIds,
    const std::vector<std::int32_t>& removedComputerIds)
{
    // Table names are a contract with the stored procedure, which receives only the trigger group
    // and the task as parameters. The entries hold pointers to the caller's vectors, which stay
    // valid because the call finishes before this method returns.
    RunWithIdTables(
        "ClientTriggerTargetsSynchronize", "usp_etl_client_trigger_target_updated", triggerGroupId, taskId,
        {{&addedComputerIds, "tbl_added_computer_ids",
          "ETL ClientTasks: ClientTriggerTargetsSynchronize: AddedComputersIDs: write to temporary "
          "table '{}' duration: {:w}, #rows: {}"},
         {&removedComputerIds, "tbl_removed_computer_ids",
          "ETL ClientTasks: ClientTriggerTargetsSynchronize: RemovedComputersIDs: write to temporary "
          "table '{}' duration: {:w}, #rows: {}"}});
}

void CETLClientTriggerManagerMapper::ClientTriggerTargetsAfterUpdate(
    std::int32_t triggerGroupId, std::int32_t taskId, const std::vector<std::int32_t>& computerIds)
{
    // Uses a different procedure with a single table: the caller passes one list of computers and
    // not a difference between two states.
    RunWithIdTables(
        "ClientTriggerTargetsAfterUpdate", "usp_etl_client_trigger_updated", triggerGroupId, taskId,
        {{&computerIds, "tbl_etl_computers_ids",
          "ETL ClientTasks: ClientTriggerTargetsAfterUpdate: write to temporary table '{}' duration: "
          "{:w}, #rows: {}"}});
}

void CETLClientTriggerManagerMapper::RunWithIdTables(const std::string& operation,
                                                     const std::string& procedure,
                                                     std::int32_t triggerGroupId, std::int32_t taskId,
                                                     const std::vector<IdTable>& tables)
{
    // The lambda refers to the arguments and changes none of them, so a repeated attempt writes
    // the same identifiers again.
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    // Every attempt recreates the tables.
                                    CTransaction transaction(m_pool, operation);
                                    m_logger->trace("ETL ClientTasks: {}...", operation);
                                    // Temporary tables belong to one session, so filling them and
                                    // calling the procedure must use this one connection.
                                    otl_connect& connection = transaction.GetConnection();
                                    for (const IdTable& table : tables)
                                        WriteIds(connection, *table.ids, table.name, table.logText);
                                    // Started after the tables are written, since WriteIds logs
                                    // their time itself. The duration logged below covers the
                                    // procedure call and the commit.
                                    const CStopwatch stopwatch;
                                    CallProcedure(connection, procedure, triggerGroupId, taskId);
                                    // Reached only when every table was written and the procedure
                                    // succeeded; an exception before this point leaves the attempt
                                    // uncommitted.
                                    transaction.Commit();
                                    m_logger->trace("ETL ClientTasks: {}: '{}' duration: {:w}", operation,
                                                    procedure, stopwatch);
                                });
}

void CETLClientTriggerManagerMapper::DeleteAll()
{
    ExecuteWithTransactionRetry(
        m_databaseType,
        [&]
        {
            CTransaction transaction(m_pool, "CETLClientTriggerManagerMapper::DeleteAll");
            RequireKnownType(m_databaseType);
            otl_connect& connection = transaction.GetConnection();
            // The three tables are emptied in one transaction, so a failure at the second one does
            // not leave the first one emptied for good.
            for (const char* table : {"tblf_task_client_trigger_notification_event", "tbl_client_task_aggr",
                                      "tbl_client_task_plans"})
            {
                const std::string sql = "delete from " + GetDecoratedTableName(m_databaseType, table);
                connection.direct_exec(sql.c_str());
            }
            transaction.Commit();
        });
}

void CETLClientTriggerManagerMapper::SelectAll(std::vector<ClientTaskAggregateRow>& aggregates,
                                               std::vector<ClientTaskPlanRow>& plans)
{
    ExecuteWithTransactionRetry(
        m_databaseType,
        [&]
        {
            // If the last attempt fails as well, the lists keep whatever it had read by then, so a
            // caller must not use them after an exception.
            aggregates.clear();
            plans.clear();
            CTransaction transaction(m_pool, "CETLClientTriggerManagerMapper::SelectAll");
            RequireKnownType(m_databaseType);
            otl_connect& connection = transaction.GetConnection();
            {
                const std::string sql = "select sourceuuid_id, task_id, is_planned from " +
                                        GetDecoratedTableName(m_databaseType, "tbl_client_task_aggr");
                // Rows are fetched in blocks of up to 1000. The surrounding braces close this
                // stream before the next query opens on the same connection.
                otl_nocommit_stream stream(1000, sql.c_str(), connection);
                while (!stream.eof())
                {
                    int source = 0;
                    int task = 0;
                    int planned = 0;
                    stream >> source >> task >> planned;
                    // The flag is read as an integer and any value but zero counts as planned.
                    aggregates.push_back({source, task, planned != 0});
                }
            }
            {
                const std::string sql = "select sourceuuid_id, task_id, trigger_id, is_trigger_alive from " +
                                        GetDecoratedTableName(m_databaseType, "tbl_client_task_plans");
                otl_nocommit_stream stream(1000, sql.c_str(), connection);
                while (!stream.eof())
                {
                    ClientTaskPlanRow row;
                    // The values must be read in the order of the columns in the select, because
                    // the stream assigns them by position.
                    stream >> row.sourceuuid_id >> row.task_id >> row.trigger_id >> row.is_trigger_alive;
                    plans.push_back(row);
                }
            }
            transaction.Commit();
        });
}

void CETLClientTriggerManagerMapper::RecreateTempIdTable(otl_connect& connection,
                                                         const std::string& name) const
{
    // A pooled session can still hold the table from an earlier call or attempt. Dropping it first
    // keeps the create statement from failing and keeps old identifiers out.
    connection.direct_exec(GetDropTableStatementForTableIDs(m_databaseType, name).c_str());
    connection.direct_exec(GetCreateTableStatementForTableIds(m_databaseType, name).c_str());
}

void CETLClientTriggerManagerMapper::FillTempIdTable(otl_connect& connection,
                                                     const std::vector<std::int32_t>& ids,
                                                     const std::string& name) const
{
    // The table's name passes through the dialect helper, as the drop and create statements do, so
    // all three refer to the same table on either database type.
    InsertIdsIntoTable(connection, ids, GetTableNameForInsertStatementOfIDs(m_databaseType, name));
}

// The text must have three places, in this order: table name, duration, row count. It is a
// run-time format, so the compiler does not check a change to it.
void CETLClientTriggerManagerMapper::WriteIds(otl_connect& connection, const std::vector<std::int32_t>& ids,
                                              const std::string& name, const char* what) const
{
    const CStopwatch stopwatch;
    RecreateTempIdTable(connection, name);
    FillTempIdTable(connection, ids, name);
    m_logger->trace(fmt::runtime(what), name, stopwatch, ids.size());
}

void CETLClientTriggerManagerMapper::CallProcedure(otl_connect& connection, const std::string& procedure,
                                                   std::int32_t triggerGroupId, std::int32_t taskId) const
{
    const std::string call = GetProcedureCallSql(m_databaseType, procedure, ":tr<int>,:ta<int>");
    // With a buffer of one row, the statement is executed as soon as the second value is bound.
    // The order matters: trigger group first, then task.
    otl_nocommit_stream stream(1, call.c_str(), connection);
    stream << static_cast<int>(triggerGroupId) << static_cast<int>(taskId);
    // Closing here ends the statement before the caller commits on the same connection.
    stream.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
