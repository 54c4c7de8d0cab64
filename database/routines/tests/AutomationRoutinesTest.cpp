/*
 * Runs the stored routines for server and client automation, meaning triggers, tasks, trigger
 * groups and their references, against a MySQL database. The tests build up rows step by step and
 * compare routine results or direct table reads as text, with "|" between columns, ";" between
 * rows and hex digits for binary values. Later expectations rest on earlier calls in the same
 * test, so the order of the calls matters. Where a query's row order is left open, the rows are
 * read through SortedRows.
 */
#include <gtest/gtest.h>

#include <string>

#include "database/routines/tests/StoreRoutineFixture.h"

namespace
{
using Brix::Testing::Uuid;
using Brix::Testing::UuidHex;

class AutomationRoutines : public Brix::Testing::CStoreRoutineFixture
{
protected:
    // Adds one group size sample for the fixed trigger 1 and group 2. The result is the routine's
    // own answer: "1" when the sample was taken, "0" when it was refused.
    std::string AddSample(int occurred, int size, int window)
    {
        return Rows("CALL usp_automation_server_trigger_add_state_cardinality(" + Uuid(1) + ", " + Uuid(2) +
                    ", " + std::to_string(occurred) + ", " + std::to_string(size) + ", " +
                    std::to_string(window) + ")");
    }
    // Reads the stored samples straight from the table, oldest first, because the load routine can
    // return fewer of them than are stored.
    std::string Series()
    {
        return Rows(
            "SELECT occurred, group_cardinality FROM tbl_automation_server_trigger_states_cardinalities "
            "WHERE trigger_uuid = " +
            Uuid(1) + " AND group_uuid = " + Uuid(2) + " ORDER BY occurred");
    }
};

TEST_F(AutomationRoutines, GroupSizeSeriesKeepsRunsShortAndOneBaselineBeforeTheWindow)
{
    // Each step builds on the series left by the one before, so steps cannot be reordered or
    // dropped alone. A run of equal sizes keeps its first and its last sample: sizes 5 at times 1,
    // 2 and 3 end as "1|5;3|5".
    const struct
    {
        int occurred, size, window;
        std::string processed, series;
    } steps[] = {
        // Equal sizes: the second sample is inserted, the third moves it.
        {1, 5, 100, "1", "1|5"},
        {2, 5, 100, "1", "1|5;2|5"},
        {3, 5, 100, "1", "1|5;3|5"},
        {4, 6, 100, "1", "1|5;3|5;4|6"},
        {5, 6, 100, "1", "1|5;3|5;4|6;5|6"},
        {6, 6, 100, "1", "1|5;3|5;4|6;6|6"},
        // The time of the newest sample replaces its size; an older time is refused.
        {6, 7, 100, "1", "1|5;3|5;4|6;6|7"},
        {5, 9, 100, "0", "1|5;3|5;4|6;6|7"},
        // Window 4 at t = 10 starts at 7: the sample at 6 is the baseline.
        {10, 8, 4, "1", "6|7;10|8"},
    };
    for (const auto& step : steps)
    {
        // Names the sample time in a failure message, since all steps share the same two checks.
        SCOPED_TRACE(step.occurred);
        EXPECT_EQ(AddSample(step.occurred, step.size, step.window), step.processed);
        EXPECT_EQ(Series(), step.series);
    }
    EXPECT_EQ(
        Rows("CALL usp_automation_server_trigger_get_state_cardinalities(" + Uuid(1) + ", " + Uuid(2) + ")"),
        "6|7;10|8");
    // NULL in place of the group still removes the series of group 2, so the trigger alone is
    // enough to select it.
    Exec("CALL usp_automation_server_trigger_remove_state_cardinalities(" + Uuid(1) + ", NULL)");
    EXPECT_EQ(
        Rows("CALL usp_automation_server_trigger_get_state_cardinalities(" + Uuid(1) + ", " + Uuid(2) + ")"),
        "");
}

TEST_F(AutomationRoutines, WindowStartPicksTheBaselineAndDeletesWhatLiesBefore)
{
    EXPECT_EQ(AddSample(1, 1, 10), "1");
    EXPECT_EQ(AddSample(5, 2, 10), "1");
    // Window 10 at time 12 starts at 12 - 10 + 1 = 3. The sample at 1 is the newest one before
    // that and stays as the baseline, so nothing is deleted yet.
    EXPECT_EQ(AddSample(12, 3, 10), "1");
    EXPECT_EQ(Series(), "1|1;5|2;12|3");
    // Now the window starts at 20 - 10 + 1 = 11. The sample at 5 becomes the baseline, and the one
    // at 1 is no longer needed.
    EXPECT_EQ(AddSample(20, 4, 10), "1");
    EXPECT_EQ(Series(), "5|2;12|3;20|4");
    // The load routine leaves out "12|3", the middle sample both in time and in size, although the
    // table still holds it.
    EXPECT_EQ(
        Rows("CALL usp_automation_server_trigger_get_state_cardinalities(" + Uuid(1) + ", " + Uuid(2) + ")"),
        "5|2;20|4");
}

TEST_F(AutomationRoutines, ServerTriggersFilterByStateValidityAndReferences)
{
    const std::string t1 = Uuid(11), t2 = Uuid(12), t3 = Uuid(13);
    Exec("CALL usp_automation_server_trigger_store(1, " + t1 + ", 4, 'a', 'd', 0, X'01')");
    Exec("CALL usp_automation_server_trigger_store(2, " + t2 + ", 4, 'a', 'd', 0, X'02')");
    // The 1 marks trigger 3 as removed; none of the lists below may contain it.
    Exec("CALL usp_automation_server_trigger_store(3, " + t3 + ", 4, 'a', 'd', 1, X'03')");
    // Trigger 2 gets three separate marks, which the filters below tell apart: it is invalid with
    // reason 17, its state is 0, and its is_enabled column keeps the value 1.
    Exec("CALL usp_automation_server_trigger_set_validity(" + t2 + ", 0, 17)");
    Exec("CALL usp_automation_server_trigger_set_state(" + t2 + ", 0, X'FF')");
    // A second store keeps the flags that only their own routines write.
    Exec("CALL usp_automation_server_trigger_store(2, " + t2 + ", 4, 'a', 'd2', 0, X'02')");
    EXPECT_EQ(
        Rows(
            "SELECT trigger_is_valid, trigger_invalid_reason, is_enabled FROM tbl_automation_server_triggers "
            "WHERE trigger_uuid = " +
            t2),
        "0|17|1");
    // The first flag drops trigger 2 for its state 0 and the second drops it for being invalid.
    // The third looks at is_enabled, which is still 1 for both triggers, so it drops neither.
    const struct
    {
        std::string flags, uuids;
    } filters[] = {
        {"0, 0, 0", UuidHex(11) + ";" + UuidHex(12)},
        {"1, 0, 0", UuidHex(11)},  // no state row counts as enabled
        {"0, 1, 0", UuidHex(11)},
        {"0, 0, 1", UuidHex(11) + ";" + UuidHex(12)},
    };
    for (const auto& f : filters)
    {
        SCOPED_TRACE(f.flags);
        EXPECT_EQ(SortedRows("CALL usp_automation_server_trigger_get_all_uuids(" + f.flags + ")"), f.uuids);
    }
    // Once is_enabled of trigger 1 is 0, the third flag leaves only trigger 2.
    Exec("CALL usp_automation_server_trigger_set_enabled(" + t1 + ", 0)");
    EXPECT_EQ(Rows("CALL usp_automation_server_trigger_get_all_uuids(0, 0, 1)"), UuidHex(12));
    // The lookup by name and type ignores validity, state and is_enabled; just the removed trigger
    // 3 is missing.
    EXPECT_EQ(SortedRows("CALL usp_automation_server_trigger_get_uuids_by_name_type('a', 4)"),
              UuidHex(11) + ";" + UuidHex(12));

    // One row per related task; a removed trigger gives none.
    Exec("CALL usp_automation_server_task_store(7, " + Uuid(21) + ", 3, 'x', '', 1, " + Uuid(90) +
         ", 0, NULL)");
    Exec("CALL usp_automation_server_task_store(8, " + Uuid(22) + ", 7, 'y', '', 1, " + Uuid(90) +
         ", 0, NULL)");
    Exec("CALL usp_automation_server_task_trigger_relation_store(7, " + Uuid(21) + ", 1, " + t1 + ")");
    Exec("CALL usp_automation_server_task_trigger_relation_store(8, " + Uuid(22) + ", 1, " + t1 + ")");
    // Trigger 1 appears twice, once with task type 3 and once with 7. The 0 before the last column
    // is its is_enabled value, cleared above.
    EXPECT_EQ(SortedRows("CALL usp_automation_server_trigger_get_by_uuid(" + t1 + ")"),
              "1|" + UuidHex(11) + "|4|a|d|3|" + UuidHex(90) + "|0|0|01;1|" + UuidHex(11) + "|4|a|d|7|" +
                  UuidHex(90) + "|0|0|01");
    // Trigger 2 has no related task, so both task columns are NULL, yet the row itself is
    // returned.
    EXPECT_EQ(Rows("CALL usp_automation_server_trigger_get_by_uuid(" + t2 + ")"),
              "2|" + UuidHex(12) + "|4|a|d2|NULL|NULL|0|1|02");
    EXPECT_EQ(Rows("CALL usp_automation_server_trigger_get_by_uuid(" + t3 + ")"), "");
    EXPECT_EQ(Rows("CALL usp_automation_server_trigger_get_uuids_for_task(" + Uuid(22) + ")"), UuidHex(11));

    // References: static objects once, packages as often as added; a NULL language matches all.
    for (int i = 0; i < 2; ++i)
    {
        Exec("CALL usp_automation_server_trigger_so_reference_store(1, " + t1 + ", " + Uuid(70) + ")");
        Exec("CALL usp_automation_server_trigger_repo_reference_add(1, " + t1 +
             ", 2, 'p', '1', 'lin', 'en')");
    }
    Exec("CALL usp_automation_server_trigger_repo_reference_add(2, " + t2 + ", 2, 'p', '1', 'lin', NULL)");
    EXPECT_EQ(Rows("CALL usp_automation_server_trigger_get_uuids_by_referenced_so(" + Uuid(70) + ")"),
              UuidHex(11));
    // Searching with a NULL language finds trigger 1 twice, as its reference was added twice, and
    // also trigger 2, whose own language is NULL.
    EXPECT_EQ(SortedRows(
                  "CALL usp_automation_server_trigger_get_uuids_by_referenced_pkg(2, 'p', '1', 'lin', NULL)"),
              UuidHex(11) + ";" + UuidHex(11) + ";" + UuidHex(12));
    // The rule does not work in reverse: a stored NULL language is not found when searching for
    // 'en', so trigger 2 is missing.
    EXPECT_EQ(
        Rows("CALL usp_automation_server_trigger_get_uuids_by_referenced_pkg(2, 'p', '1', 'lin', 'en')"),
        UuidHex(11) + ";" + UuidHex(11));
    Exec("CALL usp_automation_server_trigger_repo_references_remove_ft(" + t1 + ")");
    Exec("CALL usp_automation_server_trigger_so_references_remove_for_trigger(" + t1 + ")");
    // Removing the references of trigger 1 takes both copies and leaves the reference of trigger 2
    // in place.
    EXPECT_EQ(
        Rows("CALL usp_automation_server_trigger_get_uuids_by_referenced_pkg(2, 'p', '1', 'lin', NULL)"),
        UuidHex(12));

    // Metadata: inserted once, deleted without a row silently.
    Exec("CALL usp_automation_server_trigger_metadata_delete(" + t1 + ")");
    Exec("CALL usp_automation_server_trigger_metadata_store(1, " + t1 + ", 'd', 'daily', 'cfg')");
    // The second store must update the existing row, so the load gives one row with the new texts.
    Exec("CALL usp_automation_server_trigger_metadata_store(1, " + t1 + ", 'd', 'weekly', 'cfg2')");
    EXPECT_EQ(Rows("CALL usp_automation_server_trigger_metadata_get_by_uuid(" + t1 + ")"), "d|weekly|cfg2");
    Exec("CALL usp_automation_server_trigger_metadata_delete(" + t1 + ")");
    EXPECT_EQ(Rows("CALL usp_automation_server_trigger_metadata_get_by_uuid(" + t1 + ")"), "");

    // Overwrites the state 0 and data FF from above, so a repeated set_state keeps one row per
    // trigger.
    Exec("CALL usp_automation_server_trigger_set_state(" + t2 + ", 1, X'EE')");
    EXPECT_EQ(Rows("CALL usp_automation_server_trigger_get_state(" + t2 + ")"), "1|EE");
    Exec("CALL usp_automation_server_trigger_remove_state(" + t2 + ")");
    EXPECT_EQ(Rows("CALL usp_automation_server_trigger_get_state(" + t2 + ")"), "");
}

TEST_F(AutomationRoutines, ServerTasksMetadataRelationsAndReferencedPackages)
{
    const std::string k1 = Uuid(21), k2 = Uuid(22);
    Exec("CALL usp_automation_server_task_store(7, " + k1 + ", 3, 'n', 'd', 1, " + Uuid(90) + ", 0, X'01')");
    Exec("CALL usp_automation_server_task_set_validity(" + k1 + ", 0, 5)");
    // The same uuid comes with id 9 and user 91. Both are taken over, while validity 0 and reason
    // 5, written by their own routine, survive.
    Exec("CALL usp_automation_server_task_store(9, " + k1 + ", 3, 'n', 'd', 2, " + Uuid(91) + ", 0, X'01')");
    // Task 22 is stored as removed. Loading it by uuid still returns it with its flag 1, but the
    // three list lookups below must skip it.
    Exec("CALL usp_automation_server_task_store(8, " + k2 + ", 3, 'n', 'd', 1, " + Uuid(91) + ", 1, X'02')");
    EXPECT_EQ(
        Rows("SELECT task_id, task_is_valid, task_invalid_reason FROM tbl_automation_server_tasks WHERE "
             "task_uuid = " +
             k1),
        "9|0|5");
    EXPECT_EQ(Rows("CALL usp_automation_server_task_get_by_uuid(" + k2 + ")"),
              "8|" + UuidHex(22) + "|3|n|d|1|" + UuidHex(91) + "|1|02");
    // Both tasks match on name, type and user 91, so the missing task 22 can be due only to its
    // removed flag.
    for (const std::string& call : {std::string("usp_automation_server_task_get_uuids_by_name_type('n', 3)"),
                                    std::string("usp_automation_server_task_get_uuids_by_type(3)"),
                                    "usp_automation_server_task_get_uuids_by_user(" + Uuid(91) + ")"})
    {
        SCOPED_TRACE(call);
        EXPECT_EQ(Rows("CALL " + call), UuidHex(21));
    }

    // Metadata changes only when a text differs; NULL is never a difference.
    Exec("CALL usp_automation_server_task_metadata_store(9, " + k1 + ", 'r', 'm', '/a')");
    // The NULL path must leave '/a' in place, while the different path '/b' afterwards is stored.
    Exec("CALL usp_automation_server_task_metadata_store(9, " + k1 + ", 'r', 'm', NULL)");
    EXPECT_EQ(Rows("CALL usp_automation_server_task_metadata_get_by_uuid(" + k1 + ")"), "r|m|/a");
    Exec("CALL usp_automation_server_task_metadata_store(9, " + k1 + ", 'r', 'm', '/b')");
    EXPECT_EQ(Rows("CALL usp_automation_server_task_metadata_get_by_uuid(" + k1 + ")"), "r|m|/b");

    // Relations are stored once; a removed task drops out of the trigger lookup.
    for (int i = 0; i < 2; ++i)
    {
        Exec("CALL usp_automation_server_task_trigger_relation_store(9, " + k1 + ", 1, " + Uuid(11) + ")");
        Exec("CALL usp_automation_server_task_trigger_relation_store(8, " + k2 + ", 1, " + Uuid(11) + ")");
        Exec("CALL usp_automation_server_task_trigger_relation_store(9, " + k1 + ", 2, " + Uuid(12) + ")");
    }
    // Six store calls for three different pairs leave three rows.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_automation_server_task_trigger_relations"), "3");
    // The 3 after the uuid is the type of the task. Task 22 has a relation to this trigger too but
    // is marked as removed.
    EXPECT_EQ(Rows("CALL usp_automation_server_task_get_uuids_for_trigger(" + Uuid(11) + ")"),
              UuidHex(21) + "|3");
    // Deletes exactly one pair: trigger 11 keeps its relation to task 8, and task 9 keeps its
    // relation to trigger 12.
    Exec("CALL usp_automation_server_task_trigger_relation_remove_certain(" + k1 + ", " + Uuid(11) + ")");
    EXPECT_EQ(SortedRows("SELECT task_id, trigger_id FROM tbl_automation_server_task_trigger_relations"),
              "8|1;9|2");
    EXPECT_EQ(Rows("CALL usp_automation_server_task_trigger_relation_load(" + k1 + ", " + Uuid(12) + ")"),
              "9|" + UuidHex(21) + "|2|" + UuidHex(12));
    // The two remaining rows are taken away one each, by trigger and then by task.
    Exec("CALL usp_automation_server_task_trigger_relation_remove_by_trigger(" + Uuid(12) + ")");
    Exec("CALL usp_automation_server_task_trigger_relation_remove_by_task(" + k2 + ")");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_automation_server_task_trigger_relations"), "0");

    Exec("CALL usp_automation_server_task_so_reference_store(9, " + k1 + ", " + Uuid(70) + ")");
    // A repeated static object reference must not produce a second row, unlike the package
    // references further down.
    Exec("CALL usp_automation_server_task_so_reference_store(9, " + k1 + ", " + Uuid(70) + ")");
    EXPECT_EQ(Rows("CALL usp_automation_server_task_get_uuids_by_referenced_so(" + Uuid(70) + ")"),
              UuidHex(21));
    Exec("CALL usp_automation_server_task_so_references_remove_for_task(" + k1 + ")");
    EXPECT_EQ(Rows("CALL usp_automation_server_task_get_uuids_by_referenced_so(" + Uuid(70) + ")"), "");

    // The package listing removes duplicates but keeps one row per validity.
    Exec("CALL usp_automation_server_task_repo_reference_add(9, " + k1 + ", 2, 'p', '1', 'lin', 'en')");
    Exec("CALL usp_automation_server_task_repo_reference_add(9, " + k1 + ", 2, 'p', '1', 'lin', 'en')");
    // The lookup by package returns the task once per stored reference, so adding it twice gives
    // two rows.
    EXPECT_EQ(Rows("CALL usp_automation_server_task_get_uuids_by_referenced_pkg(2, 'p', '1', 'lin', NULL)"),
              UuidHex(21) + ";" + UuidHex(21));
    Exec("CALL usp_automation_client_task_store(5, " + Uuid(31) + ", 1, 'c', 'd', 0, 0, 'h', NULL)");
    Exec("CALL usp_automation_client_task_repo_reference_add(5, " + Uuid(31) + ", 2, 'p', '1', 'lin', 'en')");
    // This package has type 3 and must not show up in the listing for type 2.
    Exec("CALL usp_automation_client_task_repo_reference_add(5, " + Uuid(31) + ", 3, 'q', '1', 'lin', 'en')");
    // The leading column is the validity: 0 comes from the server task marked invalid above, 1
    // from the new client task. Without that column the two rows would be the same.
    EXPECT_EQ(SortedRows("CALL usp_automation_get_referenced_packages(2)"), "0|2|p|1|lin|en;1|2|p|1|lin|en");
    Exec("CALL usp_automation_server_task_repo_references_remove_ft(" + k1 + ")");
    // With the references of the server task gone, the row with validity 0 disappears and the
    // client task's row stays.
    EXPECT_EQ(Rows("CALL usp_automation_get_referenced_packages(2)"), "1|2|p|1|lin|en");
}

TEST_F(AutomationRoutines, ClientTriggerGroupsCountsActivityAndPlannedTargets)
{
    const std::string g1 = Uuid(41), g2 = Uuid(42), g3 = Uuid(43);
    Exec("CALL usp_automation_client_task_store(5, " + Uuid(31) + ", 9, 'c', 'd', 0, 0, 'h', NULL)");
    // Group 1 belongs to the stored task 31, carries the moment 10:00:00 and configuration C1, and
    // has NULL as its waiting change.
    Exec("CALL usp_automation_client_trigger_group_store(1, " + g1 + ", 'a', 2, 5, " + Uuid(31) +
         ", 0, 1, 1, '2024-01-01 10:00:00', '2024-01-01 10:00:00', X'C1', NULL)");
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_targets_count_set(" + g1 + ", 3, 2, 0)"), "1");
    // The routine answers with a counter that grows by one on each call for the group, and it
    // replaces the counts themselves. An unknown group gives no row at all.
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_targets_count_set(" + g1 + ", 3, 1, 0)"), "2");
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_targets_count_set(" + Uuid(49) + ", 1, 1, 1)"),
              "");
    // A second store overwrites the id and keeps counts and counter.
    Exec("CALL usp_automation_client_trigger_group_store(11, " + g1 + ", 'a', 2, 5, " + Uuid(31) +
         ", 0, 1, 1, '2024-01-01 10:00:00', '2024-01-01 10:00:00', X'C1', X'')");
    EXPECT_EQ(Rows("SELECT trigger_group_id, target_static_groups_count, target_set_counter FROM "
                   "tbl_automation_client_trigger_groups"),
              "11|1|2");
    // Group 2 has dates in the year 2000 and a 0 where group 1 has a 1 before them. It must count
    // as active at both moments below in spite of these dates.
    Exec("CALL usp_automation_client_trigger_group_store(2, " + g2 + ", 'b', 2, 6, " + Uuid(32) +
         ", 0, 0, 1, '2000-01-01 00:00:00', '2000-01-01 00:00:00', NULL, NULL)");
    Exec("CALL usp_automation_client_trigger_group_targets_count_set(" + g2 + ", 0, 0, 4)");
    // Group 3 is stored as removed but with a waiting change, so the load of unprocessed targets
    // has to reject it for the removal alone.
    Exec("CALL usp_automation_client_trigger_group_store(3, " + g3 + ", 'c', 2, 5, " + Uuid(31) +
         ", 1, 0, 1, NULL, NULL, NULL, X'01')");

    // Group 1 ends exactly at 10:00:00: it is active one second earlier and no longer at that
    // moment itself. The "_sg" list holds group 1 with counts 3, 1, 0, and the "_dg" list holds
    // group 2 with counts 0, 0, 4.
    const struct
    {
        std::string moment, all, sg, dg;
    } moments[] = {
        {"2024-01-01 09:59:59", UuidHex(41) + ";" + UuidHex(42), UuidHex(41), UuidHex(42)},
        {"2024-01-01 10:00:00", UuidHex(42), "", UuidHex(42)},
    };
    for (const auto& m : moments)
    {
        SCOPED_TRACE(m.moment);
        EXPECT_EQ(SortedRows("CALL usp_automation_client_trigger_group_get_active_uuids('" + m.moment + "')"),
                  m.all);
        EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_get_active_uuids_sg('" + m.moment + "')"),
                  m.sg);
        EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_get_active_uuids_dg('" + m.moment + "')"),
                  m.dg);
    }
    // An empty waiting change counts; the removed group does not.
    EXPECT_EQ(Rows("CALL usp_automation_client_triggers_load_all_unprocessed_targets()"),
              "11|" + UuidHex(41) + "|a|2|5|" + UuidHex(31) +
                  "|9|0|1|1|2024-01-01 10:00:00|2024-01-01 10:00:00|C1|");
    // A load by uuid returns even a removed group. The 9 is not an argument of the group's store;
    // it is the type of task 31, read from the task's own row.
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_get_by_uuid(" + g3 + ")"),
              "3|" + UuidHex(43) + "|c|2|5|" + UuidHex(31) + "|9|1|0|1|NULL|NULL|NULL|01");
    // Groups 1 and 3 both belong to task 31, but the removed group 3 is left out.
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_get_uuids_by_task(" + Uuid(31) + ")"),
              UuidHex(41));
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_targets_count_get(" + g1 + ")"), "3|1|0");

    // Triggers: one per target; the last store overwrites every column.
    Exec("CALL usp_automation_client_trigger_store(1, " + Uuid(51) + ", 11, " + g1 + ", 70, 2, 5, " +
         Uuid(31) + ", 60, " + Uuid(60) + ", 0)");
    Exec("CALL usp_automation_client_trigger_store(2, " + Uuid(52) + ", 11, " + g1 + ", 10, 2, 5, " +
         Uuid(31) + ", 61, " + Uuid(61) + ", 0)");
    // Trigger 53 has the same 70 as trigger 51 but is stored as removed, so the target lookup for
    // 70 below returns target 60 alone.
    Exec("CALL usp_automation_client_trigger_store(3, " + Uuid(53) + ", 11, " + g1 + ", 70, 2, 5, " +
         Uuid(31) + ", 62, " + Uuid(62) + ", 1)");
    Exec("CALL usp_automation_client_trigger_store(4, " + Uuid(54) + ", 99, " + Uuid(99) + ", 11, 2, 5, " +
         Uuid(31) + ", 63, " + Uuid(63) + ", 0)");
    // Uuid 54 is stored again with id 9 and group 98. Neither group 99 nor group 98 exists, which
    // leaves this trigger without a group to join.
    Exec("CALL usp_automation_client_trigger_store(9, " + Uuid(54) + ", 98, " + Uuid(98) + ", 11, 2, 5, " +
         Uuid(31) + ", 63, " + Uuid(63) + ", 0)");
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_get_targets(11, 70)"), "60|" + UuidHex(60));
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_get_id_for_trigger_uuid(" + Uuid(54) + ")"),
              "98");
    // The last column comes from the trigger's group; as there is no group 98 it is NULL, where
    // triggers of group 11 show C1.
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_get_by_uuid(" + Uuid(54) + ")"),
              "9|" + UuidHex(54) + "|98|" + UuidHex(98) + "|11|2|5|" + UuidHex(31) + "|63|" + UuidHex(63) +
                  "|0|NULL");
    // Includes the removed trigger 53 with its flag 1 but not trigger 54, as that one has no
    // stored group.
    EXPECT_EQ(SortedRows("CALL usp_automation_client_triggers_load_all_with_removed()"),
              UuidHex(51) + "|70|2|" + UuidHex(31) + "|" + UuidHex(60) + "|0|C1;" + UuidHex(52) + "|10|2|" +
                  UuidHex(31) + "|" + UuidHex(61) + "|0|C1;" + UuidHex(53) + "|70|2|" + UuidHex(31) + "|" +
                  UuidHex(62) + "|1|C1");
    // The list by group omits the removed trigger 53, and so does the lookup by its target 62.
    EXPECT_EQ(SortedRows("CALL usp_automation_client_triggers_get_by_trigger_group(11)"),
              UuidHex(51) + "|70|" + UuidHex(60) + ";" + UuidHex(52) + "|10|" + UuidHex(61));
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_get_uuids_by_target(" + Uuid(62) + ")"), "");
    // Trigger 54 is found here although its group does not exist, since this lookup depends on the
    // task alone.
    EXPECT_EQ(SortedRows("CALL usp_automation_client_trigger_get_uuids_by_task(" + Uuid(31) + ")"),
              UuidHex(51) + ";" + UuidHex(52) + ";" + UuidHex(54));

    // Removing planned targets before any are stored must pass without an error.
    Exec("CALL usp_automation_client_trigger_group_plan_targets_remove(" + g1 + ")");
    Exec("CALL usp_automation_client_trigger_group_plan_targets_store(" + g1 + ", X'01')");
    // A group has one set of planned targets, so the second store replaces 01 with 02.
    Exec("CALL usp_automation_client_trigger_group_plan_targets_store(" + g1 + ", X'02')");
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_plan_targets_load(" + g1 + ")"),
              UuidHex(41) + "|02");
    Exec("CALL usp_automation_client_trigger_group_plan_targets_remove(" + g1 + ")");
    EXPECT_EQ(Rows("CALL usp_automation_client_trigger_group_plan_targets_load(" + g1 + ")"), "");
}

TEST_F(AutomationRoutines, ClientTasksExpireWithoutTriggerGroupsAndAreFoundByReferences)
{
    // Three background tasks with changes at days 1 to 3, one user task, one without a change row.
    for (int i = 1; i <= 5; ++i)
    {
        // Task 4 is the user task and gets origin 0; the expiry lookups below never return it.
        const int origin = i == 4 ? 0 : 1;
        Exec("CALL usp_automation_client_task_store(" + std::to_string(i) + ", " + Uuid(30 + i) +
             ", 1, 'n', 'd', " + std::to_string(origin) + ", 0, 'h', NULL)");
        // Task 5 gets no change row and so cannot count as expired. For the others the day is 4 -
        // i % 4, which puts task 1 on day 3, task 2 on day 2, task 3 on day 1 and task 4 on day 4;
        // the transaction id is 100 + i.
        if (i != 5)
            Exec(
                "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, "
                "transaction_timestamp) VALUES (" +
                Uuid(30 + i) + ", " + std::to_string(100 + i) + ", 1, '2024-01-0" +
                std::to_string(4 - i % 4) + " 00:00:00')");
    }
    // Task 1 (day 3), task 2 (day 2), task 3 (day 1): oldest change first.
    EXPECT_EQ(Rows("CALL usp_automation_get_expired_client_tasks(2, 1)"),
              UuidHex(33) + "|103;" + UuidHex(32) + "|102");
    // The first argument limits the number of rows, so 0 returns nothing.
    EXPECT_EQ(Rows("CALL usp_automation_get_expired_client_tasks(0, 1)"), "");
    // A removed trigger group still keeps its task from expiring.
    Exec("CALL usp_automation_client_trigger_group_store(1, " + Uuid(41) + ", 'a', 2, 3, " + Uuid(33) +
         ", 1, 0, 1, NULL, NULL, NULL, NULL)");
    // Even with room for five rows, just tasks 2 and 1 come back: task 3 now has a group, task 4
    // has origin 0, and task 5 has no change row.
    EXPECT_EQ(Rows("CALL usp_automation_get_expired_client_tasks(5, 1)"),
              UuidHex(32) + "|102;" + UuidHex(31) + "|101");

    // A second store keeps the validity and overwrites the id.
    Exec("CALL usp_automation_client_task_set_validity(" + Uuid(31) + ", 0, 8)");
    // No task has uuid 39; the call must pass without an error.
    Exec("CALL usp_automation_client_task_set_validity(" + Uuid(39) + ", 0, 8)");
    Exec("CALL usp_automation_client_task_store(21, " + Uuid(31) + ", 2, 'n2', 'd2', 1, 0, 'h2', X'AB')");
    EXPECT_EQ(
        Rows("SELECT task_id, task_is_valid, task_invalid_reason FROM tbl_automation_client_tasks WHERE "
             "task_uuid = " +
             Uuid(31)),
        "21|0|8");
    EXPECT_EQ(Rows("CALL usp_automation_client_task_get_by_uuid(" + Uuid(31) + ")"),
              "21|" + UuidHex(31) + "|2|n2|d2|1|0|h2|AB");

    // Finding an equal task needs its change row and its placement in the home group.
    Exec("INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, group_uuid) VALUES (2, " +
         Uuid(32) + ", 3, " + Uuid(80) + "), (3, " + Uuid(33) + ", 3, " + Uuid(81) + ")");
    // Tasks 2 and 3 have equal texts and both have change rows, but only task 2 is placed in group
    // 80. The result is its uuid with transaction id 102.
    EXPECT_EQ(Rows("CALL usp_automation_client_task_get_soi_by_name_desc_config('n', 'd', 1, 'h', " +
                   Uuid(80) + ")"),
              UuidHex(32) + "|102");

    // References: a NULL language finds every language; a static object is referenced once.
    Exec("CALL usp_automation_client_task_repo_reference_add(2, " + Uuid(32) + ", 1, 'p', '1', 'os', 'en')");
    Exec("CALL usp_automation_client_task_repo_reference_add(2, " + Uuid(32) + ", 1, 'p', '1', 'os', 'en')");
    Exec("CALL usp_automation_client_task_repo_reference_add(3, " + Uuid(33) + ", 1, 'p', '1', 'os', NULL)");
    // Task 2 was added twice and appears twice. Task 3 has a NULL language, so it is found by the
    // NULL search but by neither 'en' nor 'de'.
    const struct
    {
        std::string language, uuids;
    } lookups[] = {{"NULL", UuidHex(32) + ";" + UuidHex(32) + ";" + UuidHex(33)},
                   {"'en'", UuidHex(32) + ";" + UuidHex(32)},
                   {"'de'", ""}};
    for (const auto& l : lookups)
    {
        SCOPED_TRACE(l.language);
        EXPECT_EQ(
            SortedRows("CALL usp_automation_client_task_get_uuids_by_referenced_pkg(1, 'p', '1', 'os', " +
                       l.language + ")"),
            l.uuids);
    }
    Exec("CALL usp_automation_client_task_so_reference_store(2, " + Uuid(32) + ", " + Uuid(70) + ")");
    // The repeated reference must not add a row, so the lookup returns the task once.
    Exec("CALL usp_automation_client_task_so_reference_store(2, " + Uuid(32) + ", " + Uuid(70) + ")");
    EXPECT_EQ(Rows("CALL usp_automation_client_task_get_uuids_by_referenced_so(" + Uuid(70) + ")"),
              UuidHex(32));
    Exec("CALL usp_automation_client_task_so_references_remove_for_task(" + Uuid(32) + ")");
    Exec("CALL usp_automation_client_task_repo_references_remove_ft(" + Uuid(32) + ")");
    EXPECT_EQ(Rows("CALL usp_automation_client_task_get_uuids_by_referenced_so(" + Uuid(70) + ")"), "");
    // Removing the references of task 2 leaves the one of task 3 untouched.
    EXPECT_EQ(Rows("CALL usp_automation_client_task_get_uuids_by_referenced_pkg(1, 'p', '1', 'os', NULL)"),
              UuidHex(33));
}

}  // namespace
