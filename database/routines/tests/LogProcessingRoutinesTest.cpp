/*
 * Runs stored procedures for client task plans and aggregates, stored event positions, cleanup and
 * mute state against a database and compares the tables afterwards. A test fills source tables
 * with SQL, calls a procedure and reads the result back, usually through Rows, which joins columns
 * with '|' and rows with ';'. Procedures that work on a list of computers take it from temporary
 * tables, which belong to one connection, so creating, filling and calling must share that
 * connection. Steps inside a test build on the rows left by earlier steps, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "database/routines/tests/RoutineFixture.h"

namespace
{
using Brix::Testing::RoutineTest;

// Client task 1 with trigger groups 10 and 11, task 2 with trigger group 20;
// computers 100 to 104.
class LogProcessingRoutines : public RoutineTest
{
protected:
    void SetUp() override
    {
        RoutineTest::SetUp();
        Exec("INSERT INTO tbl_automation_client_tasks (task_id, task_uuid) VALUES (1, " + U(1) + "), (2, " +
             U(2) + ")");
        Exec(
            "INSERT INTO tbl_automation_client_trigger_groups (trigger_group_id, trigger_group_uuid, "
            "task_id) "
            "VALUES (10, " +
            U(10) + ", 1), (11, " + U(11) + ", 1), (20, " + U(20) + ", 2)");
        // The id and the uuid come from the same number: computer 100 has uuid U(100), so a test
        // can address one computer by either key.
        for (int id = 100; id <= 104; ++id)
            Exec("INSERT INTO tbl_computers (computer_id, computer_uuid) VALUES (" + std::to_string(id) +
                 ", " + U(id) + ")");
        // These tables carry the computer lists into the procedures. They have no unique key, so
        // the same id can be inserted twice.
        Exec("CREATE TEMPORARY TABLE tbl_added_computer_ids (id INT)");
        Exec("CREATE TEMPORARY TABLE tbl_removed_computer_ids (id INT)");
        Exec("CREATE TEMPORARY TABLE tbl_etl_computers_ids (id INT)");
    }

    void Targets(int group, int task, const std::string& added, const std::string& removed)
    {
        // Both lists are emptied first; ids left from the previous call would otherwise be
        // processed again.
        Exec("DELETE FROM tbl_added_computer_ids");
        Exec("DELETE FROM tbl_removed_computer_ids");
        // An INSERT with nothing after VALUES is a syntax error, so for an empty string the table
        // just stays empty.
        if (!added.empty())
            Exec("INSERT INTO tbl_added_computer_ids VALUES " + added);
        if (!removed.empty())
            Exec("INSERT INTO tbl_removed_computer_ids VALUES " + removed);
        Exec("CALL usp_etl_client_trigger_target_updated(" + std::to_string(group) + ", " +
             std::to_string(task) + ")");
    }

    void Updated(int group, int task, const std::string& ids)
    {
        // Unlike in Targets, the list is not checked before the INSERT, so callers must pass at
        // least one id.
        Exec("DELETE FROM tbl_etl_computers_ids");
        Exec("INSERT INTO tbl_etl_computers_ids VALUES " + ids);
        Exec("CALL usp_etl_client_trigger_updated(" + std::to_string(group) + ", " + std::to_string(task) +
             ")");
    }

    std::string Plans()
    {
        // is_trigger_alive is 1 for a live trigger, 0 after the computer left the targets and -1
        // once the trigger has finished. SQL promises no row order without ORDER BY, so the sort
        // is what makes the text comparable.
        return Rows(
            "SELECT sourceuuid_id, trigger_id, is_trigger_alive FROM tbl_client_task_plans "
            "ORDER BY sourceuuid_id, trigger_id");
    }
    std::string Aggregates()
    {
        // The three run states are added into one number. It is 0 in every expectation here
        // because no test records a run; the last column, is_planned, is the one that changes.
        return Rows(
            "SELECT sourceuuid_id, task_id, is_running + is_successfully_finished + is_finished_with_error, "
            "is_planned FROM tbl_client_task_aggr ORDER BY sourceuuid_id, task_id");
    }
};

TEST_F(LogProcessingRoutines, TargetChangesFollowThePlanRules)
{
    // Computer 101 is listed twice but must end up with a single plan row and a single aggregate
    // row.
    Targets(10, 1, "(100), (101), (101)", "");
    EXPECT_EQ(Plans(), "100|10|1;101|10|1");
    EXPECT_EQ(Aggregates(), "100|1|0|1;101|1|0|1");
    // Removal runs first: a computer both added and removed stays live.
    Targets(10, 1, "(100), (102)", "(100), (101), (103)");
    EXPECT_EQ(Plans(), "100|10|1;101|10|0;102|10|1");
    // Computer 103 had no plan row: it gets an aggregate row that stays unplanned.
    EXPECT_EQ(Aggregates(), "100|1|0|1;101|1|0|0;102|1|0|1;103|1|0|0");
    // A row at 0 is revived by adding the computer again, unlike a finished row at -1, which the
    // next test covers.
    Targets(10, 1, "(101)", "");
    EXPECT_EQ(Plans(), "100|10|1;101|10|1;102|10|1");
}

TEST_F(LogProcessingRoutines, FinishedTriggersStayFinishedUntilTheGroupIsUpdated)
{
    Targets(10, 1, "(100), (101)", "");
    Targets(11, 1, "(100)", "");
    // Events 1 and 2 repeat the same finish. Event 4 names group 99, which does not exist, and
    // event 5 names group 20, which belongs to task 2 and not to task 1. Event 6 is for computer
    // 104, which was never targeted, yet it still creates a plan row at -1.
    Exec(
        "INSERT INTO tblf_task_client_trigger_notification_event (CSN, SourceUuid_id, TriggerGroupId_id, "
        "TaskId_id) "
        "VALUES (1, 100, 10, 1), (2, 100, 10, 1), (3, 101, 10, 1), (4, 102, 99, 1), (5, 102, 20, 1), "
        "(6, 104, 11, 1)");
    Exec("CALL usp_etl_client_trigger_finished()");
    // One row at -1 per computer and group; unknown groups and groups of
    // another task change no plan row, and every notification is consumed.
    EXPECT_EQ(Plans(), "100|10|-1;100|11|1;101|10|-1;104|11|-1");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tblf_task_client_trigger_notification_event"), "0");
    // Computer 100 is still planned through group 11; 104 has no aggregate row to change.
    EXPECT_EQ(Aggregates(), "100|1|0|1;101|1|0|0");
    // Entering again keeps a finished trigger finished; only an update revives it.
    Targets(10, 1, "(101)", "");
    EXPECT_EQ(Plans(), "100|10|-1;100|11|1;101|10|-1;104|11|-1");
    // Of the two ids only 101 has a plan row in group 10, so it goes from -1 to 1. Computer 103
    // gets no row, and 100 stays finished because it is not in the list.
    Updated(10, 1, "(101), (103)");
    EXPECT_EQ(Plans(), "100|10|-1;100|11|1;101|10|1;104|11|-1");
    EXPECT_EQ(Aggregates(), "100|1|0|1;101|1|0|1");
}

TEST_F(LogProcessingRoutines, LastCsnIsStoredAsGivenPerPlanAndTable)
{
    const std::string load = "CALL usp_etl_csn_parameter_load('plan', 'tblf_scan_event')";
    EXPECT_EQ(Rows(load), "");
    // The second store replaces 50 with the smaller 40, so a position can move backwards. The
    // other plan keeps its own row for the same table, which makes two rows in total.
    Exec("CALL usp_etl_csn_parameter_store('plan', 'tblf_scan_event', 50)");
    Exec("CALL usp_etl_csn_parameter_store('plan', 'tblf_scan_event', 40)");
    Exec("CALL usp_etl_csn_parameter_store('other', 'tblf_scan_event', 7)");
    EXPECT_EQ(Rows(load), "40");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_etl_event_csn"), "2");
}

TEST_F(LogProcessingRoutines, CleanupRemovesAggregatesAndPlansOfWhatIsGone)
{
    // This leaves aggregates for task 1 on computers 100, 101, 102 and 104 and for task 2 on 100
    // and 103. Adding and then removing 104 gives it a plan row at 0 and an unplanned aggregate.
    Targets(10, 1, "(100), (101), (102)", "");
    Targets(20, 2, "(100), (103)", "");
    Targets(11, 1, "(104)", "");
    Targets(11, 1, "", "(104)");
    Exec("UPDATE tbl_automation_client_tasks SET removed = 1 WHERE task_id = 2");
    Exec("UPDATE tbl_computers SET removed = 1 WHERE computer_id = 101");
    Exec("DELETE FROM tbl_computers WHERE computer_id = 102");
    // Aggregates go when the task is flagged removed, or when the computer is flagged removed or
    // has no row at all. Being unplanned is no reason to delete one, so 104 stays.
    Exec("CALL usp_cleanup_client_task_aggr()");
    EXPECT_EQ(Aggregates(), "100|1|0|1;104|1|0|0");
    // The plan cleanup is stricter: the row of 104 is deleted because it is at 0, although its
    // computer, task and group all still exist.
    Exec("CALL usp_cleanup_client_task_plans('2024-01-01 00:00:00')");
    EXPECT_EQ(Plans(), "100|10|1");
}

TEST_F(LogProcessingRoutines, FinishedPlansGoWhenTheirGroupExpiresOrVanishes)
{
    Exec(
        "UPDATE tbl_automation_client_trigger_groups SET has_expiration = 1, expiration_max_utc = "
        "'2024-01-01 12:00:00' WHERE trigger_group_id IN (10, 11)");
    // Values are computer, task, trigger group and alive state. Group 20 has no expiration set
    // here, and group 55 does not exist.
    Exec(
        "INSERT INTO tbl_client_task_plans VALUES (100, 1, 10, -1), (101, 1, 10, 1), (102, 2, 20, -1), "
        "(103, 1, 55, 1)");
    Exec("INSERT INTO tbl_automation_client_trigger_group_plan_targets (trigger_group_uuid) VALUES (" +
         U(10) + "), (" + U(55) + ")");
    const struct
    {
        const char* now;
        std::string plans;
    } cases[] = {
        {"2024-01-01 12:00:00", "100|10|-1;101|10|1;102|20|-1"},
        {"2024-01-01 12:00:01", "101|10|1;102|20|-1"},
    };
    // The cases run on the same rows, so the second starts from what the first left. Group 55's
    // plan goes at once, even though it is live. At exactly 12:00:00 group 10 has not expired yet;
    // one second later its finished row for 100 goes, while the live row for 101 stays.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.now);
        Exec(std::string("CALL usp_cleanup_client_task_plans('") + c.now + "')");
        EXPECT_EQ(Plans(), c.plans);
    }
    // The plan target of group 55 vanished with its group, while that of the expired group 10 is
    // kept.
    EXPECT_EQ(Rows("SELECT HEX(trigger_group_uuid) FROM tbl_automation_client_trigger_group_plan_targets"),
              H(10));
}

TEST_F(LogProcessingRoutines, RemovedComputersAreMarkedAndDeletedAndOldChangesGoInPortions)
{
    Exec("UPDATE tbl_computers SET removed = 1 WHERE computer_id IN (100, 101)");
    // Computers 100 and 102 both have a change with operation 2, but only 100 is flagged removed.
    Exec(
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, operation, "
        "transaction_timestamp) VALUES (" +
        U(100) + ", 1, 1, 2, '2024-01-01 00:00:00'), (" + U(102) + ", 2, 1, 2, '2024-01-02 00:00:00'), (" +
        U(5) + ", 3, 1, 10, '2024-01-03 00:00:00'), (" + U(6) + ", 4, 1, 10, '2024-01-04 00:00:00')");
    Exec("CALL usp_cleanup_static_object_computer()");
    // 101 has no change record, so it is neither marked nor deleted.
    EXPECT_EQ(Rows("SELECT computer_id FROM tbl_computers WHERE removed = 1"), "101");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_computers"), "4");
    const struct
    {
        const char* limit;
        int rows;
        std::string left;
    } cases[] = {
        {"'2024-01-04 00:00:00', 0", 0, H(5) + ";" + H(6) + ";" + H(100) + ";" + H(102)},
        {"'2024-01-04 00:00:00', 5", 2, H(6) + ";" + H(102)},
        {"'2024-01-05 00:00:00', 1", 1, H(102)},
    };
    // The cut-off is exclusive and the number limits the rows deleted per call. With limit 5, the
    // rows of 5 and 100 go, while 6 stays because its time equals the cut-off. The row of 102 is
    // older than each cut-off but survives, since its computer was not removed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.limit);
        Exec(std::string("CALL usp_cleanup_static_object_changes(") + c.limit + ")");
        EXPECT_EQ(Rows("SELECT HEX(object_uuid) FROM tbl_static_object_changes ORDER BY 1"), c.left);
    }
}

TEST_F(LogProcessingRoutines, OrphanedHardwareGoesOnlyWhenOldReliableAndUnreferenced)
{
    const struct
    {
        int uuid;
        const char* age;
        int reliability;
    } hardware[] = {{1, "25 HOUR", 1}, {2, "25 HOUR", 3}, {3, "23 HOUR", 1}, {4, "25 HOUR", 0},
                    {5, "25 HOUR", 2}, {6, "25 HOUR", 1}, {7, "25 HOUR", 1}};
    // Ages are relative to the server's NOW(), placing the age limit between 23 and 25 hours.
    // Hardware 1 and 2 are deleted: 3 is too young, 4 and 5 have reliability 0 and 2, a device
    // refers to 6 and a cloning ticket to 7.
    for (const auto& h : hardware)
        Exec("INSERT INTO tbl_authentication_hardware (hardware_uuid, created_at, reliability) VALUES (" +
             U(h.uuid) + ", NOW() - INTERVAL " + h.age + ", " + std::to_string(h.reliability) + ")");
    Exec("INSERT INTO tbl_authentication_device (device_uuid, hardware_uuid) VALUES (" + U(50) + ", " + U(6) +
         ")");
    Exec("INSERT INTO tblf_computercloningtickets_status (CSN, HardwareUuid, TicketUuid) VALUES (1, " + U(7) +
         ", " + U(60) + ")");
    // Fingerprint rows follow their hardware: those of 1 go with it, those of 9 go because no such
    // hardware exists, and those of 3 stay.
    for (int uuid : {1, 3, 9})
    {
        Exec("INSERT INTO tbl_authentication_device_fingerprint_hash (`hash`, hardware_uuid) VALUES (" +
             U(uuid) + ", " + U(uuid) + ")");
        Exec("INSERT INTO tbl_authentication_device_fingerprint_salt (hardware_uuid, salt) VALUES (" +
             U(uuid) + ", " + U(uuid) + ")");
    }
    Exec("CALL usp_cleanup_orphaned_hardwares()");
    EXPECT_EQ(Rows("SELECT RIGHT(HEX(hardware_uuid), 1) FROM tbl_authentication_hardware ORDER BY 1"),
              "3;4;5;6;7");
    EXPECT_EQ(Rows("SELECT RIGHT(HEX(hardware_uuid), 1) FROM tbl_authentication_device_fingerprint_hash"),
              "3");
    EXPECT_EQ(Rows("SELECT RIGHT(HEX(hardware_uuid), 1) FROM tbl_authentication_device_fingerprint_salt"),
              "3");
}

TEST_F(LogProcessingRoutines, CloningQuestionsOlderThanTheCutOffComeInBatches)
{
    Exec(
        "INSERT INTO tblf_computercloningtickets_status (CSN, Answer, ComputerUuid, Occurred, TicketUuid) "
        "VALUES "
        "(1, NULL, " +
        U(1) + ", NOW() - INTERVAL 3 DAY, " + U(11) + "), (2, NULL, " + U(2) + ", NOW() - INTERVAL 1 DAY, " +
        U(12) + "), (3, 2, " + U(3) + ", NOW() - INTERVAL 5 DAY, " + U(13) + "), (4, NULL, " + U(4) +
        ", NOW() + INTERVAL 1 HOUR, " + U(14) + ")");
    // The first argument limits the rows, with 0 and -1 both meaning no limit; the second is the
    // minimum age in days. Ticket 4 lies in the future, so even an age of 0 leaves it out. With
    // age 2, ticket 1 is the only unanswered one, and the answered ticket 3 joins it in the second
    // procedure.
    ExpectRowCounts({
        {"usp_authentication_unanswered_cloning_questions_top(0, 2)", 1},
        {"usp_authentication_unanswered_cloning_questions_top(0, 0)", 2},
        {"usp_authentication_unanswered_cloning_questions_top(1, 0)", 1},
        {"usp_authentication_all_cloning_questions_top(0, 2)", 2},
        {"usp_authentication_all_cloning_questions_top(0, 0)", 3},
        {"usp_authentication_all_cloning_questions_top(2, 0)", 2},
        {"usp_authentication_all_cloning_questions_top(-1, 0)", 3},
    });
    const auto row =
        Brix::Testing::ResultRows(m_connection, "CALL usp_authentication_all_cloning_questions_top(0, 4)");
    // ASSERT stops the test here, because the lines below would index into an empty result. Age 4
    // leaves only ticket 3, whose first column is its answer, 2, and not its CSN.
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0], "2");
    EXPECT_EQ(row[0][1], H(3));
    EXPECT_EQ(row[0][8], H(13));
}

TEST_F(LogProcessingRoutines, MuteUpgradeCopiesTheLatestMuteStateIntoTheDetectionTables)
{
    Exec("INSERT INTO tbl_static_object_ids (object_uuid) VALUES (" + U(500) + ")");
    // The database assigns the object id, so it is read back and used as the computer key in the
    // detection rows.
    const std::string id = Rows("SELECT object_id FROM tbl_static_object_ids");
    // Threat detections 1 and 2 and a firewall detection 1 of the computer;
    // detection 1 is muted then unmuted, detection 2 muted, the firewall one
    // muted under another kind's code.
    Exec("INSERT INTO tblf_threat_event (CSN, SourceUuid_id, sequence_no) VALUES (10, " + id + ", 1), (11, " +
         id + ", 2)");
    Exec("INSERT INTO tblf_firewallagregated_event (CSN, SourceUuid_id, sequence_no) VALUES (12, " + id +
         ", 1)");
    Exec("INSERT INTO fact_fe_threat_event (csn, sourceuuid_id) VALUES (10, " + id + "), (11, " + id + ")");
    Exec(
        "INSERT INTO tblf_threatsmute_event (CSN, LogId_SourceUuid, LogId_Product, LogId_Sequence_number, "
        "Muted) "
        "VALUES (1, " +
        U(500) + ", 25769803781, 1, 1), (2, " + U(500) + ", 25769803781, 1, 0), (3, " + U(500) +
        ", 25769803781, 2, 1), (4, " + U(500) + ", 25769803792, 1, 1), (5, " + U(501) +
        ", 25769803782, 1, 1)");
    // The mute event with the largest CSN decides, so detection 1 ends unresolved. The firewall
    // detection stays at 0 because event 4 carries a different product code and event 5 comes from
    // another computer, 501.
    Exec("CALL usp_etl_mute_upgrade()");
    EXPECT_EQ(Rows("SELECT CSN, Resolved FROM tblf_threat_event ORDER BY CSN"), "10|0;11|1");
    EXPECT_EQ(Rows("SELECT Resolved FROM tblf_firewallagregated_event"), "0");
    EXPECT_EQ(
        Rows("SELECT csn, count_of_resolved, count_of_unresolved FROM fact_fe_threat_event ORDER BY csn"),
        "10|0|1;11|1|0");
    // Events that matched no detection are consumed as well.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tblf_threatsmute_event"), "0");
}

}  // namespace
