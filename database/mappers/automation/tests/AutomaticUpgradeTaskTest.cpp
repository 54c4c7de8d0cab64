/*
 * Drives ConfigureAutomaticUpgradeTask with package values and a schedule, then reads the
 * committed rows of the task, its trigger group, its trigger and the change log. Task and Triggers
 * turn that state into short texts, which are compared as a whole. The first test is a sequence in
 * which each step starts from what the step before it left. The others start from the emptied
 * tables and check repeated values, a change of schedule alone and an incomplete package.
 */
#include <gmock/gmock.h>

#include <string>

#include "database/mappers/automation/tests/ClientTaskSupport.h"

// The predefined upgrade task and its scheduler trigger on the root group,
// driven by the package values and the schedule.

namespace Brix::Testing
{
namespace
{

// The configure call is not given this uuid, so the queries below find the task because the mapper
// stores it under this fixed one.
const std::string kUpgradeTask = "00000000-0000-0000-7005-00000000001b";

class AutomaticUpgradeTaskTest : public CClientTaskTest
{
protected:
    /// removed mark of the task, and (task operation in the change log).
    std::string Task() const
    {
        // The inner join needs both the task row and its change-log row; without either the text
        // is empty. Operation 1 stands for a new object, 2 for a changed one and 3 for one marked
        // as removed.
        return Committed(
            "SELECT T.task_name, T.removed, C.operation FROM tbl_automation_client_tasks T JOIN "
            "tbl_static_object_changes C ON C.object_uuid = T.task_uuid WHERE T.task_uuid = " +
            Bytes(kUpgradeTask));
    }
    /// Each trigger group of the task with whether its configuration holds
    /// the schedule, then the targets of its rows.
    std::string Triggers(const std::string& schedule) const
    {
        // The two results are joined by a ";", so a task with neither groups nor triggers gives
        // ";" alone.
        return Committed(
                   "SELECT trigger_group_description, LOCATE('" + schedule +
                   "', trigger_group_configuration) > 0 FROM tbl_automation_client_trigger_groups WHERE "
                   "task_uuid = " +
                   Bytes(kUpgradeTask)) +
               ";" +
               Committed(
                   "SELECT LOWER(HEX(target_uuid)) FROM tbl_automation_client_triggers WHERE task_uuid = " +
                   Bytes(kUpgradeTask));
    }
};

TEST_F(AutomaticUpgradeTaskTest, TheTaskAndItsTriggerFollowThePackageAndTheSchedule)
{
    // The uuid of the root group as HEX prints it, in lower case and without dashes.
    const std::string root = "00000000000000007001000000000001";
    // The order matters. A new schedule leaves the task at operation 1, a new version takes it to
    // 2, and an empty schedule drops the trigger. With all values empty the task is marked removed
    // with operation 3, and the last step brings the same row back as new.
    const struct
    {
        const char* what;
        std::string application, version, os, schedule;
        std::string task;
        std::string triggers;
    } steps[] = {
        {"made", "agent", "11.0", "linux", "0 0 3 * * ?", "Automatic infrastructure upgrade|0|1",
         "Automatic infrastructure upgrade trigger|1;" + root},
        {"schedule changed", "agent", "11.0", "linux", "0 0 4 * * ?", "Automatic infrastructure upgrade|0|1",
         "Automatic infrastructure upgrade trigger|1;" + root},
        {"package changed, no schedule", "agent", "11.1", "linux", "", "Automatic infrastructure upgrade|0|2",
         ";"},
        {"all empty", "", "", "", "", "Automatic infrastructure upgrade|1|3", ";"},
        {"back again", "agent", "12.0", "linux", "0 0 5 * * ?", "Automatic infrastructure upgrade|0|1",
         "Automatic infrastructure upgrade trigger|1;" + root},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        m_mapper->ConfigureAutomaticUpgradeTask(step.application, step.version, step.os, step.schedule);
        EXPECT_EQ(Task(), step.task);
        // LOCATE finds an empty text at position 1, which would count as a match, so "-" is
        // searched for instead.
        EXPECT_EQ(Triggers(step.schedule.empty() ? "-" : step.schedule), step.triggers);
    }
}

TEST_F(AutomaticUpgradeTaskTest, TheSameValuesAgainWriteNothing)
{
    m_mapper->ConfigureAutomaticUpgradeTask("agent", "11.0", "linux", "0 0 3 * * ?");
    const std::string before = Snapshot();
    m_mapper->ConfigureAutomaticUpgradeTask("agent", "11.0", "linux", "0 0 3 * * ?");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(AutomaticUpgradeTaskTest, AScheduleChangeRestoresTheTriggerRowsButNotTheTask)
{
    m_mapper->ConfigureAutomaticUpgradeTask("agent", "11.0", "linux", "0 0 3 * * ?");
    // SetUp empties the automation tables, so each join yields a single transaction id. std::stoll
    // below depends on that: it throws on an empty text and would read just the first of several
    // rows.
    const auto guardOf = [&](const std::string& table, const std::string& column)
    {
        return Committed("SELECT C.transaction_id FROM tbl_static_object_changes C JOIN " + table +
                         " X ON C.object_uuid = X." + column);
    };
    const std::string task = guardOf("tbl_automation_client_tasks", "task_uuid");
    const std::string trigger = guardOf("tbl_automation_client_triggers", "trigger_uuid");
    m_mapper->ConfigureAutomaticUpgradeTask("agent", "11.0", "linux", "0 0 6 * * ?");
    EXPECT_EQ(guardOf("tbl_automation_client_tasks", "task_uuid"), task);
    // Compared as numbers, since as text "10" would sort before "9".
    EXPECT_GT(std::stoll(guardOf("tbl_automation_client_triggers", "trigger_uuid")), std::stoll(trigger));
}

TEST_F(AutomaticUpgradeTaskTest, NoTaskIsMadeFromPartialValues)
{
    // The version alone is missing, and that is enough for no row to be written, not even one
    // marked as removed.
    m_mapper->ConfigureAutomaticUpgradeTask("agent", "", "linux", "0 0 3 * * ?");
    EXPECT_EQ(Task(), "");
    EXPECT_EQ(Triggers("0 0 3 * * ?"), ";");
}

}  // namespace
}  // namespace Brix::Testing
