// Server tasks with their trigger and the triggers' run-time states through
// the automation store on the test database (BRIX_TEST_ODBC), against the
// same rows written with plain INSERT and UPDATE statements through the same
// ODBC layer. BRIX_BENCH_SERVER_TASKS tasks (default 1,000), each with one
// trigger. Timed per iteration, in this order so that a changing machine
// load falls on all alike:
//  - plain create: one transaction per task with the INSERTs of its task
//    row, its trigger row and their relation row;
//  - create: the same in one work per task through the task and trigger
//    records (their store routines, the static-object ids and the change
//    log) and the same relation INSERT;
//  - plain states: per trigger one transaction with the INSERT of its state
//    row, then one with its UPDATE;
//  - states: SetServerTriggerState of the server-task mapper twice per
//    trigger, which inserts the row and then replaces it.
// Reports the four times in milliseconds and "create_vs_plain" and
// "states_vs_plain", the store's time divided by the plain one.
#include <benchmark/benchmark.h>

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "bench/BenchPool.h"
#include "bench/DatabaseBenchSupport.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/automation/AutomationMapperServerTasks.h"
#include "database/mappers/automation/MapperOperation.h"
#include "database/mappers/automation/ServerTaskRecord.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/Transaction.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Pool = std::shared_ptr<Brix::Database::Database::CConnectionPool>;
using Uuid = boost::uuids::uuid;
using UuidMessage = Brix::Common::DataDefinition::Common::Uuid;

constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";
constexpr int kLongSize = 1 << 20;
constexpr int kReportTask = 5;
constexpr int kSchedulerTrigger = 1;

int Tasks()
{
    const char* value = std::getenv("BRIX_BENCH_SERVER_TASKS");
    return value != nullptr ? std::max(1, std::atoi(value)) : 1000;
}

/// A state message of about 300 bytes, different for every trigger and run.
UuidMessage StateOf(int i, int run)
{
    UuidMessage state;
    state.set_uuid(std::string(300, 's') + std::to_string(i) + "/" + std::to_string(run));
    return state;
}

/// What both paths write: the names, configurations and plain uuids.
struct Content
{
    Content()
    {
        for (int i = 0; i < Tasks(); ++i)
        {
            names.push_back(Brix::Bench::RowName(i));
            taskUuids.push_back(Brix::Bench::RowId(i));
            triggerUuids.push_back(Brix::Bench::RowId(1000000 + i));
        }
        configuration = std::string(512, 'c');
    }

    std::vector<std::string> names;
    std::vector<Uuid> taskUuids;
    std::vector<Uuid> triggerUuids;
    std::string configuration;
};

void InsertRelation(otl_connect& connection, int taskId, const Uuid& task, int triggerId, const Uuid& trigger)
{
    COtlNocommitLobStream insert(
        1,
        "INSERT INTO tbl_automation_server_task_trigger_relations (task_id, task_uuid, "
        "trigger_id, trigger_uuid) VALUES (:task_id<int>, :task_uuid<raw[16]>, "
        ":trigger_id<int>, :trigger_uuid<raw[16]>)",
        connection, false, 16);
    insert << taskId << task << triggerId << trigger;
    insert.close();
}

/// The store's path: the records in the operation frame and the server-task
/// mapper, in the server's own name.
class CStorePath
{
public:
    explicit CStorePath(const Pool& pool)
        : m_pool(pool),
          m_hierarchy(
              std::make_shared<CHierarchyMap>(std::make_shared<CHierarchyMap>(nullptr, nullptr), nullptr)),
          m_mapper(DatabaseType::MySQL, pool, m_hierarchy, &m_changes, m_hierarchy.get())
    {
    }

    void Create(const Content& content)
    {
        m_triggers.clear();
        const MapperConnection connection{DatabaseType::MySQL, m_pool, &m_changes};
        const Uuid owner = Brix::Testing::UuidFromText(kSystemUser);
        for (const std::string& name : content.names)
        {
            CServerTaskRecord task(kReportTask, name, "bench", content.configuration, 0, owner);
            CServerTriggerRecord trigger(kSchedulerTrigger, name, "bench", content.configuration, kReportTask,
                                         true);
            RunMapperOperation(connection, "Bench", nullptr,
                               [&](CTransactionWork& work)
                               {
                                   task.Store(work, kSystemUser, -1);
                                   trigger.Store(work, kSystemUser, -1);
                                   InsertRelation(work.GetConnection(), task.id, task.uuid, trigger.id,
                                                  trigger.uuid);
                               });
            UuidMessage uuid;
            uuid.set_uuid(boost::uuids::to_string(trigger.uuid));
            m_triggers.push_back(uuid);
        }
    }

    void States()
    {
        for (int run = 0; run < 2; ++run)
            for (std::size_t i = 0; i < m_triggers.size(); ++i)
                m_mapper.SetServerTriggerState(kSystemUser, m_triggers[i], run == 1,
                                               StateOf(static_cast<int>(i), run));
    }

private:
    Pool m_pool;
    CStaticObjectChangesMapper m_changes;
    std::shared_ptr<CHierarchyMap> m_hierarchy;
    CAutomationMapperServerTasks m_mapper;
    std::vector<UuidMessage> m_triggers;
};

/// The same rows with plain statements.
class CPlainPath
{
public:
    explicit CPlainPath(const Pool& pool) : m_pool(pool) {}

    void Create(const Content& content)
    {
        for (std::size_t i = 0; i < content.names.size(); ++i)
        {
            const int taskId = static_cast<int>(i) + 1000000;
            const int triggerId = static_cast<int>(i) + 2000000;
            CTransaction transaction(m_pool, "Bench");
            {
                COtlNocommitLobStream insert(
                    1,
                    "INSERT INTO tbl_automation_server_tasks (task_id, task_uuid, task_type, task_name, "
                    "task_description, user_id, user_uuid, removed, task_configuration) VALUES (:id<int>, "
                    ":uuid<raw[16]>, :type<int>, :name<char[1024]>, :description<char[1024]>, :user_id<int>, "
                    ":user_uuid<raw[16]>, :removed<int>, :configuration<raw_long>)",
                    transaction.GetConnection(), false, kLongSize);
                insert << taskId << content.taskUuids[i] << kReportTask << content.names[i]
                       << std::string("bench") << 0 << Brix::Testing::UuidFromText(kSystemUser) << 0
                       << content.configuration;
                insert.close();
            }
            {
                COtlNocommitLobStream insert(
                    1,
                    "INSERT INTO tbl_automation_server_triggers (trigger_id, trigger_uuid, trigger_type, "
                    "trigger_name, trigger_description, removed, trigger_configuration, is_enabled) VALUES "
                    "(:id<int>, :uuid<raw[16]>, :type<int>, :name<char[1024]>, :description<char[1024]>, "
                    ":removed<int>, :configuration<raw_long>, :enabled<int>)",
                    transaction.GetConnection(), false, kLongSize);
                insert << triggerId << content.triggerUuids[i] << kSchedulerTrigger << content.names[i]
                       << std::string("bench") << 0 << content.configuration << 1;
                insert.close();
            }
            InsertRelation(transaction.GetConnection(), taskId, content.taskUuids[i], triggerId,
                           content.triggerUuids[i]);
            transaction.Commit();
        }
    }

    void States(const Content& content)
    {
        for (int run = 0; run < 2; ++run)
            for (std::size_t i = 0; i < content.triggerUuids.size(); ++i)
            {
                const std::string bytes = StateOf(static_cast<int>(i), run).SerializeAsString();
                CTransaction transaction(m_pool, "Bench");
                COtlNocommitLobStream statement(
                    1,
                    run == 0
                        ? "INSERT INTO tbl_automation_server_trigger_states (trigger_uuid, trigger_enabled, "
                          "trigger_state) VALUES (:uuid<raw[16]>, :enabled<int>, :state<raw_long>)"
                        : "UPDATE tbl_automation_server_trigger_states SET trigger_enabled = :enabled<int>, "
                          "trigger_state = :state<raw_long> WHERE trigger_uuid = :uuid<raw[16]>",
                    transaction.GetConnection(), false, std::max<int>(16, static_cast<int>(bytes.size())));
                if (run == 0)
                    statement << content.triggerUuids[i] << 0 << bytes;
                else
                    statement << 1 << bytes << content.triggerUuids[i];
                statement.close();
                transaction.Commit();
            }
    }

private:
    Pool m_pool;
};

/// The installed database, emptied of server tasks, triggers, their states
/// and changes before each path.
struct Setting
{
    Setting()
        : database("brixbenchservertasks"), pool(Brix::Bench::MakeBenchPool(database.ConnectionString()))
    {
        otl_connect connection;
        connection.rlogon(database.ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
    }

    void Empty()
    {
        CTransaction transaction(pool, "Bench");
        for (const char* statement :
             {"DELETE i FROM tbl_static_object_ids i JOIN tbl_automation_server_tasks t ON t.task_uuid = "
              "i.object_uuid",
              "DELETE i FROM tbl_static_object_ids i JOIN tbl_automation_server_triggers t ON t.trigger_uuid "
              "= "
              "i.object_uuid",
              "DELETE FROM tbl_static_object_changes WHERE object_type IN (40, 60)",
              "DELETE FROM tbl_automation_server_tasks", "DELETE FROM tbl_automation_server_triggers",
              "DELETE FROM tbl_automation_server_task_trigger_relations",
              "DELETE FROM tbl_automation_server_trigger_states"})
            transaction.GetConnection().direct_exec(statement);
        transaction.Commit();
    }

    std::size_t Count(const char* table)
    {
        CTransaction transaction(pool, "Bench");
        COtlNocommitLobStream select(1, (std::string("SELECT COUNT(*) FROM ") + table).c_str(),
                                     transaction.GetConnection(), true, 16);
        long long count = 0;
        select >> count;
        return static_cast<std::size_t>(count);
    }

    Brix::Testing::CScratchDatabase database;
    Pool pool;
};

void BM_ServerTasksAndTriggerStatesThroughStoreVsPlainStatements(benchmark::State& state)
{
    // The pool takes its loggers when it is made.
    Brix::Bench::StartTraceLog("brix-server-tasks-bench.log");
    Setting setting;
    const Content content;
    CStorePath store(setting.pool);
    CPlainPath plain(setting.pool);
    const auto tasks = static_cast<std::size_t>(Tasks());
    Brix::Bench::TwoStepComparison times;
    for (auto _ : state)
    {
        setting.Empty();
        const double plainCreate = Brix::Bench::TimeStep([&] { plain.Create(content); });
        const double plainStates = Brix::Bench::TimeStep([&] { plain.States(content); });
        const bool plainComplete = setting.Count("tbl_automation_server_trigger_states") == tasks;

        setting.Empty();
        const double create = Brix::Bench::TimeStep([&] { store.Create(content); });
        const double states = Brix::Bench::TimeStep([&] { store.States(); });
        if (!plainComplete || setting.Count("tbl_automation_server_trigger_states") != tasks ||
            setting.Count("tbl_automation_server_task_trigger_relations") != tasks)
        {
            state.SkipWithError("not every task, trigger and state was written");
            return;
        }
        state.SetIterationTime(times.Add(plainCreate, create, plainStates, states));
    }
    state.counters["tasks"] = Tasks();
    times.Report(state, "create", "states");
}
BENCHMARK(BM_ServerTasksAndTriggerStatesThroughStoreVsPlainStatements)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
