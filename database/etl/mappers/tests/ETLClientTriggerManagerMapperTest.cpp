/*
 * Checks the client-trigger mapper against an installed MySQL database: which plan and aggregate
 * rows each operation leaves, which temporary ID tables it fills and how it behaves when a
 * transaction deadlocks. Results are read on a separate connection, which sees committed data,
 * while temporary tables are read through the pool's single connection. The fixture replaces the
 * wait between retries with a counter. The deadlock tests swap tbl_client_task_plans for a failing
 * table or view and must put the real one back, since all tests share the database.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/etl/mappers/ETLClientTriggerManagerMapper.h"
#include "database/etl/mappers/testing/InstalledDatabase.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::ClientTaskAggregateRow;
using Brix::Common::Database::ClientTaskPlanRow;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait;
using Brix::Database::Common::DAL::OdbcOtl::Server::CETLClientTriggerManagerMapper;
using testing::ThrowsMessage;

// Client task 1 with trigger groups 10 and 11; computers 100 to 104.
class ETLClientTriggerManagerMapperTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_database = new CInstalledDatabase("brixtrigger");
        // UNHEX needs 32 digits for a 16-byte identifier: 31 zeros and a 1 here, 30 zeros and two
        // digits for the groups below.
        s_database->Execute(
            "INSERT INTO tbl_automation_client_tasks (task_id, task_uuid) VALUES (1, UNHEX('" +
            std::string(31, '0') + "1'))");
        const std::string task = "UNHEX('" + std::string(31, '0') + "1')";
        s_database->Execute(
            "INSERT INTO tbl_automation_client_trigger_groups (trigger_group_id, trigger_group_uuid, "
            "task_id, "
            "task_uuid) VALUES (10, UNHEX('" +
            std::string(30, '0') + "10'), 1, " + task + "), (11, UNHEX('" + std::string(30, '0') +
            "11'), 1, " + task + ")");
    }
    static void TearDownTestSuite() { delete s_database; }

    void SetUp() override
    {
        // Retries call this instead of waiting, so the deadlock tests run without delay and can
        // count the waits. The lambda holds this fixture's address, which is why TearDown has to
        // remove it before the object is destroyed.
        SetTransactionRetryWait([this] { ++m_waits; });
        // Uses the mapper's own DeleteAll, so each test starts with no plans, aggregates or
        // notifications; the task and its groups stay.
        m_mapper.DeleteAll();
        // Keeps earlier log lines out of the exact counts that Logged is compared with.
        DatabaseLog()->Clear();
    }
    void TearDown() override { SetTransactionRetryWait(nullptr); }

    std::string Plans() const
    {
        return s_database->Rows(
            "SELECT sourceuuid_id, task_id, trigger_id, is_trigger_alive FROM tbl_client_task_plans ORDER BY "
            "sourceuuid_id, trigger_id");
    }
    std::string Aggregates() const
    {
        return s_database->Rows(
            "SELECT sourceuuid_id, task_id, is_planned FROM tbl_client_task_aggr ORDER BY sourceuuid_id, "
            "task_id");
    }
    // Counts lines that contain the text, not occurrences: a line that holds it twice adds 1.
    int Logged(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : DatabaseLog()->Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    static CInstalledDatabase* s_database;
    int m_waits = 0;
    // The pool comes from s_database, which SetUpTestSuite must have created before this object is
    // built.
    CETLClientTriggerManagerMapper m_mapper{DatabaseType::MySQL, s_database->Pool(), nullptr};
};
CInstalledDatabase* ETLClientTriggerManagerMapperTest::s_database = nullptr;

TEST_F(ETLClientTriggerManagerMapperTest, SynchronizeHandsBothListsToTheProcedure)
{
    m_mapper.ClientTriggerTargetsSynchronize(10, 1, {100, 101, 102}, {});
    EXPECT_EQ(Plans(), "100|1|10|1;101|1|10|1;102|1|10|1");
    EXPECT_EQ(Aggregates(), "100|1|1;101|1|1;102|1|1");

    // Computers 101 and 102 leave and 103 enters. Rows of removed computers remain with
    // is_trigger_alive and is_planned at 0, and 100, named in neither list, keeps its values.
    m_mapper.ClientTriggerTargetsSynchronize(10, 1, {103}, {101, 102});
    EXPECT_EQ(Plans(), "100|1|10|1;101|1|10|0;102|1|10|0;103|1|10|1");
    EXPECT_EQ(Aggregates(), "100|1|1;101|1|0;102|1|0;103|1|1");
    // The session keeps the two tables as this call filled them.
    EXPECT_EQ(s_database->SessionRows("SELECT id FROM tbl_added_computer_ids"), "103");
    EXPECT_EQ(s_database->SessionRows("SELECT id FROM tbl_removed_computer_ids ORDER BY id"), "101;102");
    EXPECT_EQ(
        Logged("ETL ClientTasks: ClientTriggerTargetsSynchronize: 'usp_etl_client_trigger_target_updated' "
               "duration: "),
        2);
}

TEST_F(ETLClientTriggerManagerMapperTest, TwoEmptyListsStillMakeBothTablesAndCallTheProcedure)
{
    m_mapper.ClientTriggerTargetsSynchronize(10, 1, {100}, {});
    // Adds an id to the session's table between the two calls. If an empty list skipped the table
    // step, ids from before would remain and the count below would not be 0.
    s_database->SessionRows("INSERT INTO tbl_added_computer_ids VALUES (555)");
    m_mapper.ClientTriggerTargetsSynchronize(10, 1, {}, {});
    EXPECT_EQ(s_database->SessionRows("SELECT COUNT(*) FROM tbl_added_computer_ids"), "0");
    EXPECT_EQ(s_database->SessionRows("SELECT COUNT(*) FROM tbl_removed_computer_ids"), "0");
    // The procedure changes nothing for two empty lists, so the plan of computer 100 survives.
    EXPECT_EQ(Plans(), "100|1|10|1");
    EXPECT_EQ(
        Logged("ETL ClientTasks: ClientTriggerTargetsSynchronize: AddedComputersIDs: write to temporary "
               "table 'tbl_added_computer_ids' duration: "),
        2);
    const auto lines = DatabaseLog()->Lines();
    // The removed list is empty in both calls, so both of its lines end in 0 rows. The added list
    // had one row in the first call, which is why its check above leaves out the row count.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            {
                                return line.find(
                                           "RemovedComputersIDs: write to temporary table "
                                           "'tbl_removed_computer_ids' duration: ") != std::string::npos &&
                                       line.ends_with("ms, #rows: 0");
                            }),
              2);
}

TEST_F(ETLClientTriggerManagerMapperTest, AfterCreateIsSynchronizeWithoutRemovedComputers)
{
    m_mapper.ClientTriggerTargetsSynchronize(11, 1, {100, 104}, {});
    // The state that Synchronize leaves is saved as text, the tables are emptied, and AfterCreate
    // has to reproduce it from the same arguments.
    const std::string plans = Plans();
    const std::string aggregates = Aggregates();
    m_mapper.DeleteAll();
    m_mapper.ClientTriggerTargetsAfterCreate(11, 1, {100, 104});
    EXPECT_EQ(Plans(), plans);
    EXPECT_EQ(Aggregates(), aggregates);
}

TEST_F(ETLClientTriggerManagerMapperTest, AfterUpdatePlansTheComputersAgain)
{
    m_mapper.ClientTriggerTargetsSynchronize(10, 1, {100, 101}, {});
    // Removes both computers first, so that the update has something to restore. Only 101 is then
    // passed on, and 100 staying at 0 shows that the update touches just the computers it is
    // given.
    m_mapper.ClientTriggerTargetsSynchronize(10, 1, {}, {100, 101});
    EXPECT_EQ(Aggregates(), "100|1|0;101|1|0");
    m_mapper.ClientTriggerTargetsAfterUpdate(10, 1, {101});
    EXPECT_EQ(Plans(), "100|1|10|0;101|1|10|1");
    EXPECT_EQ(Aggregates(), "100|1|0;101|1|1");
    EXPECT_EQ(s_database->SessionRows("SELECT id FROM tbl_etl_computers_ids"), "101");
    EXPECT_EQ(Logged("ETL ClientTasks: ClientTriggerTargetsAfterUpdate: write to temporary table "
                     "'tbl_etl_computers_ids' duration: "),
              1);
}

TEST_F(ETLClientTriggerManagerMapperTest, DeleteAllEmptiesTheThreeTablesAndSelectAllReadsThem)
{
    m_mapper.ClientTriggerTargetsSynchronize(10, 1, {100, 101}, {});
    // Both lists start with a row that is not in the database, so the comparisons fail if
    // SelectAll appends instead of replacing.
    std::vector<ClientTaskAggregateRow> aggregates{{1, 1, true}};
    std::vector<ClientTaskPlanRow> plans{{1, 1, 1, 1}};
    m_mapper.SelectAll(aggregates, plans);
    // SelectAll returns rows in whatever order the database gives, so they are sorted before the
    // exact comparison.
    std::sort(aggregates.begin(), aggregates.end(),
              [](const auto& a, const auto& b) { return a.sourceuuid_id < b.sourceuuid_id; });
    EXPECT_EQ(aggregates, (std::vector<ClientTaskAggregateRow>{{100, 1, true}, {101, 1, true}}));
    EXPECT_EQ(plans.size(), 2u);

    // Gives DeleteAll a notification to remove, next to the aggregates and plans stored above.
    s_database->Execute(
        "INSERT INTO tblf_task_client_trigger_notification_event (CSN, SourceUuid_id, TriggerGroupId_id, "
        "TaskId_id) VALUES (1, 100, 10, 1)");
    m_mapper.DeleteAll();
    EXPECT_EQ(s_database->Rows("SELECT COUNT(*) FROM tblf_task_client_trigger_notification_event"), "0");
    // The lists still hold the rows of the first read, so finding them empty also shows that an
    // empty result clears them.
    m_mapper.SelectAll(aggregates, plans);
    EXPECT_TRUE(aggregates.empty());
    EXPECT_TRUE(plans.empty());
}

TEST_F(ETLClientTriggerManagerMapperTest, UnknownDatabaseTypeIsRefusedByEveryOperation)
{
    CETLClientTriggerManagerMapper mapper(static_cast<DatabaseType>(2), s_database->Pool(), nullptr);
    std::vector<ClientTaskAggregateRow> aggregates;
    std::vector<ClientTaskPlanRow> plans;
    EXPECT_THAT([&] { mapper.DeleteAll(); },
                ThrowsMessage<std::runtime_error>("Not implemented for this database type"));
    EXPECT_THAT([&] { mapper.SelectAll(aggregates, plans); },
                ThrowsMessage<std::runtime_error>("Not implemented for this database type"));
    // The refusal comes from a different place here: the text names the function that builds the
    // drop statement for the ID tables, so the type is rejected while those tables are being
    // prepared.
    EXPECT_THAT(
        [&] { mapper.ClientTriggerTargetsSynchronize(10, 1, {100}, {}); },
        ThrowsMessage<std::runtime_error>("GetDropTableStatementForTableIDs: Unknown database type."));
    EXPECT_EQ(mapper.GetMapperType(), 311);
}

TEST_F(ETLClientTriggerManagerMapperTest, ADeadlockInEveryAttemptEndsAfterElevenAndLeavesNothing)
{
    // The real table is set aside by renaming, so its definition returns unchanged afterwards.
    s_database->Execute("RENAME TABLE tbl_client_task_plans TO real_client_task_plans");
    s_database->Execute(
        "CREATE TABLE tbl_client_task_plans (sourceuuid_id INT, task_id INT, trigger_id INT, "
        "is_trigger_alive "
        "INT, UNIQUE KEY (sourceuuid_id, trigger_id))");
    // Error 1213 with SQLSTATE 40001 is how MySQL reports a deadlock victim. The trigger raises it
    // on every insert, so no attempt can succeed.
    s_database->Execute(
        "CREATE TRIGGER deadlock_plans BEFORE INSERT ON tbl_client_task_plans FOR EACH ROW SIGNAL SQLSTATE "
        "'40001' SET MYSQL_ERRNO = 1213");
    // The retry notice goes to standard output, not to the database log, so it is captured there.
    testing::internal::CaptureStdout();
    EXPECT_THAT(
        [&] { m_mapper.ClientTriggerTargetsSynchronize(10, 1, {100}, {}); },
        ThrowsMessage<std::runtime_error>(Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded));
    const std::string out = testing::internal::GetCapturedStdout();
    // Dropping the table also drops its trigger and frees the name for the rename. EXPECT_THAT
    // does not end the test when it fails, so the real table is restored in that case too.
    s_database->Execute("DROP TABLE tbl_client_task_plans");
    s_database->Execute("RENAME TABLE real_client_task_plans TO tbl_client_task_plans");
    // Waits fall between attempts, so eleven attempts give ten waits and ten notices.
    EXPECT_EQ(m_waits, 10);
    int lines = 0;
    // Each search starts one character after the previous hit, so the loop moves forward until no
    // notice is left.
    for (std::size_t at = out.find("Retrying deadlocked transaction ..."); at != std::string::npos;
         at = out.find("Retrying deadlocked transaction ...", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10);
    // The aggregates are empty as well, so no attempt left part of its work behind.
    EXPECT_EQ(Aggregates(), "");
}

TEST_F(ETLClientTriggerManagerMapperTest, SelectAllAfterARepeatedAttemptReturnsEachRowOnce)
{
    m_mapper.ClientTriggerTargetsSynchronize(10, 1, {100, 101}, {});
    // The plans are read through a view whose first evaluation fails as a
    // deadlock victim, after the aggregates of that attempt were read; the
    // counter is not transactional, so the repeated attempt reads normally.
    s_database->Execute("CREATE TABLE fail_once (n INT) ENGINE=MyISAM");
    // The counter starts at 0. The function's first call sets it to 1 and raises the deadlock
    // error; later calls find 1 and return 0, so the view's condition holds and all its rows
    // appear.
    s_database->Execute("INSERT INTO fail_once VALUES (0)");
    s_database->Execute(
        "CREATE FUNCTION fail_once() RETURNS INT MODIFIES SQL DATA BEGIN DECLARE v INT; SELECT n INTO v FROM "
        "fail_once; IF v = 0 THEN UPDATE fail_once SET n = 1; SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = "
        "1213; "
        "END IF; RETURN 0; END");
    s_database->Execute("RENAME TABLE tbl_client_task_plans TO real_client_task_plans");
    s_database->Execute(
        "CREATE VIEW tbl_client_task_plans AS SELECT * FROM real_client_task_plans WHERE fail_once() = 0");
    std::vector<ClientTaskAggregateRow> aggregates;
    std::vector<ClientTaskPlanRow> plans;
    testing::internal::CaptureStdout();
    m_mapper.SelectAll(aggregates, plans);
    testing::internal::GetCapturedStdout();
    // The view has to go first, because it occupies the name that the real table takes back.
    s_database->Execute("DROP VIEW tbl_client_task_plans");
    s_database->Execute("RENAME TABLE real_client_task_plans TO tbl_client_task_plans");
    s_database->Execute("DROP FUNCTION fail_once");
    s_database->Execute("DROP TABLE fail_once");
    EXPECT_EQ(m_waits, 1);
    // Two rows are stored. Had the repeated attempt kept the aggregates read by the failed one,
    // this would be 4.
    EXPECT_EQ(aggregates.size(), 2u);
    EXPECT_EQ(plans.size(), 2u);
}

}  // namespace
}  // namespace Brix::Testing
