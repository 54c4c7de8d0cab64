/*
 * Checks how client-task events are aggregated and how finished-trigger notifications are
 * consumed, against an installed MySQL database shared by the fixture's tests. These tests store
 * events or notifications, run a mapper and compare table contents, flattened to text, with the
 * expected rows. The fixture empties the tables and the stored position before each test, so
 * sequence numbers can start at 1 again. A separate test needs no database: it compares the SQL
 * Server and MySQL plan texts and has the engine parse both.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/mappers/clienttasks/ClientTasksAggregateMapper.h"
#include "database/etl/mappers/clienttasks/ClientTasksPlans.h"
#include "database/etl/mappers/clienttasks/ETLClientTasksPlanMapper.h"
#include "database/etl/mappers/testing/InstalledDatabase.h"
#include "database/etl/plan/PlanText.h"
#include "database/odbc/ModuleFeatureToggling.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CClientTasksAggregateMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CETLClientTasksPlanMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CModuleFeatureToggling;
using Brix::Database::Common::DAL::OdbcOtl::Server::ETL::CMemoryTableImprintManager;
using testing::ThrowsMessage;

TEST(ClientTasksPlanTest, BothTextsHaveTheSameNodesAndEdgesAndTheEngineReadsThem)
{
    namespace ETL = Brix::Database::Common::DAL::OdbcOtl::Server::ETL;
    const Json::Value sqlServer =
        ETL::ParsePlanText(std::string(Brix::Database::Common::DAL::OdbcOtl::Server::kClientTasksPlanMsSql));
    const Json::Value mySql =
        ETL::ParsePlanText(std::string(Brix::Database::Common::DAL::OdbcOtl::Server::kClientTasksPlanMySql));
    // Nodes are compared by name only, which leaves each dialect free to word its statements
    // differently; the edges below must match in full.
    EXPECT_EQ(sqlServer["nodes"].getMemberNames(), mySql["nodes"].getMemberNames());
    // The fixed counts catch a node or edge that is gone from both texts at once, which comparing
    // them with each other would miss.
    EXPECT_EQ(sqlServer["nodes"].size(), 21u);
    EXPECT_EQ(sqlServer["edges"], mySql["edges"]);
    EXPECT_EQ(sqlServer["edges"].size(), 26u);
    for (const Json::Value* plan : {&sqlServer, &mySql})
    {
        // Each plan gets an engine of its own, so the second parse cannot depend on the first.
        ETL::CExecutorEngine engine;
        EXPECT_NO_THROW(engine.parseFromJson(*plan));
    }
    EXPECT_EQ(sqlServer["nodes"]["db_insert"]["tname"].asString(), "dbo.tbl_client_task_aggr");
}

class ClientTasksMappersTest : public testing::Test
{
protected:
    // Runs before the first fixture object is built. That order matters, because the fixture's
    // member initialisers already take the pool from s_database.
    static void SetUpTestSuite() { s_database = new CInstalledDatabase("brixclienttasks"); }
    static void TearDownTestSuite() { delete s_database; }

    void SetUp() override
    {
        // The position table is emptied with the data: a last_csn left by an earlier test would
        // hide the low CSNs that the next test stores.
        for (const char* table : {"tblf_task_client_event", "tbl_client_task_aggr", "tbl_etl_event_csn",
                                  "tbl_client_task_plans", "tblf_task_client_trigger_notification_event"})
            s_database->Execute(std::string("DELETE FROM ") + table);
        // ProcessETLData throws while no imprint manager is set, so the tests get one here.
        m_aggregate.SetDimensionImprints(std::make_shared<CMemoryTableImprintManager>());
        // The log is shared between tests, and a line from an earlier one could satisfy a Contains
        // check.
        DatabaseLog()->Clear();
    }

    /// One client-task event: computer, task, instance, product, status, progress, sequence number.
    static void Event(long long csn, int computer, int task, int instance, int product, int status,
                      int progress, long long sequence)
    {
        // The day of Occurred is derived from the CSN, so it later shows which event filled a row:
        // CSN 1 gives 1 % 9 + 1 = 2, CSN 4 gives 5. The result stays within 1 to 9, which the
        // single digit after '2026-01-0' requires.
        s_database->Execute(
            "INSERT INTO tblf_task_client_event (CSN, sequence_no, SourceUuid_id, TaskId_id, InstanceId, "
            "Status, "
            "Product, Progress, Occurred) VALUES (" +
            std::to_string(csn) + ", " + std::to_string(sequence) + ", " + std::to_string(computer) + ", " +
            std::to_string(task) + ", " + CInstalledDatabase::U(instance) + ", " + std::to_string(status) +
            ", " + std::to_string(product) + ", " + std::to_string(progress) + ", '2026-01-0" +
            std::to_string(csn % 9 + 1) + " 10:00:00')");
    }
    static std::string Aggregates()
    {
        // NULL columns come out as the text NULL, distinct from 0. The last column is the day of
        // the event behind the row, and the ordering makes the text comparable.
        return s_database->Rows(
            "SELECT sourceuuid_id, task_id, is_running, is_successfully_finished, is_finished_with_error, "
            "is_planned, "
            "IFNULL(progress, 'NULL'), IFNULL(sequence_no, 'NULL'), IFNULL(DAY(occurred), 'NULL') FROM "
            "tbl_client_task_aggr ORDER BY "
            "sourceuuid_id, task_id");
    }
    static std::string Position()
    {
        return s_database->Rows(
            "SELECT plan_name, table_name, last_csn FROM tbl_etl_event_csn ORDER BY plan_name");
    }

    static CInstalledDatabase* s_database;
    std::shared_ptr<CModuleFeatureToggling> m_toggles = std::make_shared<CModuleFeatureToggling>();
    // Must stay below m_toggles: members are initialised in declaration order, and this one is
    // given the toggles.
    CClientTasksAggregateMapper m_aggregate{DatabaseType::MySQL, s_database->Pool(), m_toggles};
};
CInstalledDatabase* ClientTasksMappersTest::s_database = nullptr;

TEST_F(ClientTasksMappersTest, EventsSetTheFlagsOfTheirStatusAndALaterEventUpdatesTheRow)
{
    Event(1, 100, 1, 1, 5, 20, 10, 1);
    Event(2, 101, 1, 1, 5, 30, 100, 1);
    Event(3, 102, 1, 1, 5, 40, 50, 1);
    // A row the client-trigger procedures made: planned, no state yet.
    s_database->Execute(
        "INSERT INTO tbl_client_task_aggr (sourceuuid_id, task_id, is_planned) VALUES (102, 1, 1)");
    EXPECT_TRUE(m_aggregate.ProcessETLData());
    // Status 20 sets is_running, 30 is_successfully_finished and 40 is_finished_with_error.
    // Computer 100 thus reads running, progress 10, sequence 1, day 2. Computer 102 keeps
    // is_planned = 1 from the row stored beforehand while the event fills in the rest.
    EXPECT_EQ(Aggregates(), "100|1|1|0|0|0|10|1|2;101|1|0|1|0|0|100|1|3;102|1|0|0|1|1|50|1|4");
    EXPECT_EQ(Position(), "sp_clientTasks|tbl_client_task_aggr|3");

    // The task finishes on computer 100: the stored row is updated through the session table.
    Event(4, 100, 1, 1, 5, 30, 100, 2);
    EXPECT_TRUE(m_aggregate.ProcessETLData());
    EXPECT_EQ(Aggregates(), "100|1|0|1|0|0|100|2|5;101|1|0|1|0|0|100|1|3;102|1|0|0|1|1|50|1|4");
    // Temporary tables are visible only to the session that made them, so this is read on the
    // pool's connection. It holds computer 100 alone, as the second run had just CSN 4 to process.
    EXPECT_EQ(
        s_database->SessionRows("SELECT sourceuuid_id, task_id, sequence_no FROM temp_tbl_client_task_aggr"),
        "100|1|2");
    EXPECT_EQ(Position(), "sp_clientTasks|tbl_client_task_aggr|4");
    EXPECT_TRUE(DatabaseLog()->Contains("ETL ClientTasks: MySQL plan..."));
}

TEST_F(ClientTasksMappersTest, ARunWithoutNewEventsReadsNothingAndChangesNothing)
{
    Event(1, 100, 1, 1, 5, 20, 10, 1);
    m_aggregate.ProcessETLData();
    const std::string rows = Aggregates();
    // CHECKSUM TABLE depends on the contents, so equal values at the end mean that neither the
    // aggregates nor the position changed.
    const std::string checksum = s_database->Rows("CHECKSUM TABLE tbl_client_task_aggr, tbl_etl_event_csn");
    // A stored row changed behind the run's back stays as it is: the run reads no event.
    s_database->Execute("UPDATE tbl_client_task_aggr SET progress = 77");
    m_aggregate.ProcessETLData();
    EXPECT_EQ(s_database->Rows("SELECT progress FROM tbl_client_task_aggr"), "77");
    // Puts the original progress back; otherwise the comparison with the saved rows and checksum
    // would fail because of the test's own update.
    s_database->Execute("UPDATE tbl_client_task_aggr SET progress = 10");
    m_aggregate.ProcessETLData();
    EXPECT_EQ(Aggregates(), rows);
    EXPECT_EQ(s_database->Rows("CHECKSUM TABLE tbl_client_task_aggr, tbl_etl_event_csn"), checksum);
    EXPECT_EQ(Position(), "sp_clientTasks|tbl_client_task_aggr|1");
}

TEST_F(ClientTasksMappersTest, TheNewestInstanceAndEachProductsNewestStatusDecide)
{
    // Instance 1 finished with an error; instance 2 is newer: one product finished, one still running.
    Event(1, 100, 1, 1, 5, 40, 100, 1);
    // Product 5 has finished in instance 2, but product 6 still runs at 40 percent, so the task
    // counts as running. Progress 40, sequence 3 and day 4 all come from CSN 3, and the error of
    // instance 1 sets no flag.
    Event(2, 100, 1, 2, 5, 30, 100, 2);
    Event(3, 100, 1, 2, 6, 20, 40, 3);
    m_aggregate.ProcessETLData();
    EXPECT_EQ(Aggregates(), "100|1|1|0|0|0|40|3|4");
}

TEST_F(ClientTasksMappersTest, RefusalsBeforeAnyTransaction)
{
    for (const DatabaseType type : {DatabaseType::MySQL, DatabaseType::MSSQL})
    {
        // This mapper never receives an imprint manager. The SQL Server type can use the MySQL
        // pool here because the exception comes before any statement is run.
        CClientTasksAggregateMapper mapper(type, s_database->Pool(), m_toggles);
        EXPECT_THAT([&] { mapper.ProcessETLData(); },
                    ThrowsMessage<std::runtime_error>("CClientTasksAggregateMapper::m_dimImprint not set."));
    }
    // The plan line is logged before the imprint check, so it is present although the run was
    // refused.
    EXPECT_TRUE(DatabaseLog()->Contains("ETL ClientTasks: SQLServer plan..."));
    DatabaseLog()->Clear();
    // The value 2 stands for no supported type. Imprints are set so that the type, not the missing
    // manager, causes the refusal, and the empty log shows that this happens before the plan line.
    CClientTasksAggregateMapper unknown(static_cast<DatabaseType>(2), s_database->Pool(), m_toggles);
    unknown.SetDimensionImprints(std::make_shared<CMemoryTableImprintManager>());
    EXPECT_THAT([&] { unknown.ProcessETLData(); },
                ThrowsMessage<std::runtime_error>("Unknown database type."));
    EXPECT_TRUE(DatabaseLog()->Lines().empty());
    EXPECT_EQ(unknown.GetMapperType(), 309);
}

TEST_F(ClientTasksMappersTest, FinishedTriggerNotificationsBecomePlanRowsAndAreConsumed)
{
    const std::string task = CInstalledDatabase::U(1);
    // SetUp does not empty the task and trigger group tables, so both inserts are written to
    // tolerate a row that already exists.
    s_database->Execute("INSERT INTO tbl_automation_client_tasks (task_id, task_uuid) VALUES (1, " + task +
                        ") ON DUPLICATE KEY UPDATE task_id = 1");
    s_database->Execute(
        "INSERT IGNORE INTO tbl_automation_client_trigger_groups (trigger_group_id, trigger_group_uuid, "
        "task_id, "
        "task_uuid) VALUES (10, " +
        CInstalledDatabase::U(10) + ", 1, " + task + ")");
    s_database->Execute(
        "INSERT INTO tbl_client_task_plans (sourceuuid_id, task_id, trigger_id, is_trigger_alive) VALUES "
        "(100, 1, 10, "
        "1)");
    s_database->Execute(
        "INSERT INTO tbl_client_task_aggr (sourceuuid_id, task_id, is_planned) VALUES (100, 1, 1)");
    s_database->Execute(
        "INSERT INTO tblf_task_client_trigger_notification_event (CSN, SourceUuid_id, TriggerGroupId_id, "
        "TaskId_id) "
        "VALUES (7, 100, 10, 1)");
    CETLClientTasksPlanMapper plans(DatabaseType::MySQL, s_database->Pool(), m_toggles);
    EXPECT_TRUE(plans.ProcessETLData());
    // The plan row is kept, not deleted: is_trigger_alive goes from 1 to -1. With its only trigger
    // finished, the task's is_planned drops from 1 to 0 and the notification is gone.
    EXPECT_EQ(
        s_database->Rows("SELECT sourceuuid_id, trigger_id, is_trigger_alive FROM tbl_client_task_plans"),
        "100|10|-1");
    EXPECT_EQ(s_database->Rows("SELECT is_planned FROM tbl_client_task_aggr"), "0");
    EXPECT_EQ(s_database->Rows("SELECT COUNT(*) FROM tblf_task_client_trigger_notification_event"), "0");
    EXPECT_TRUE(DatabaseLog()->Contains("ETL ClientTasks: CALL usp_etl_client_trigger_finished();"));
    EXPECT_EQ(plans.GetMapperType(), 310);
}

}  // namespace
}  // namespace Brix::Testing
