/*
 * Runs the stored-routine wrappers for client tasks, trigger groups and triggers against a MySQL
 * test database and checks what they return or throw. The fixture stores one task, then its
 * trigger group, then the triggers, because each step needs ids and uuids from the one before. The
 * tests make their routine calls inside a unit of work opened by InWork and check the outputs
 * after it has returned. The last test needs no rows: it renders the same calls as SQL Server text
 * and compares them with the routine script.
 */
#include <gmock/gmock.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <string>
#include <vector>

#include "database/dialect/SqlHelpers.h"
#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/ClientProcedures.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/ClientTriggerGroupRecord.h"
#include "database/mappers/automation/ClientTriggerRecord.h"
#include "database/mappers/automation/MapperOperation.h"
#include "database/mappers/automation/tests/AutomationFixture.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"
#include "database/testing/Statements.h"

// The routine calls of the client side over one task with one trigger group
// of three targets (a computer, a static group, a dynamic group).

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::ProcedureCall;
using Brix::Database::Common::DAL::OdbcOtl::UuidToBinary;
using testing::IsEmpty;

class ClientProceduresTest : public CAutomationMapperTest
{
protected:
    // Runs the body in a work over the fixture's pool and change object and hands back what
    // RunMapperOperation returns, so a test can take a list straight from its lambda. A failure in
    // the body reaches the test as an exception, which the EXPECT_THROW checks rely on.
    template <typename Body>
    auto InWork(Body&& body)
    {
        return RunMapperOperation(MapperConnection{DatabaseType::MySQL, s_db->Pool(), m_changes.get()},
                                  "ClientProceduresTest", nullptr, std::forward<Body>(body));
    }

    // Stores everything in one work. The base fixture goes first, since InWork already needs its
    // pool and m_changes.
    void SetUp() override
    {
        CAutomationMapperTest::SetUp();
        InWork(
            [&](CTransactionWork& work)
            {
                // The task's id and uuid are read right after this call and copied into the group
                // and into each trigger, so the task must be stored before them.
                m_task.Store(work, kAutomationAdmin, -1);
                m_group.taskId = m_task.id;
                m_group.taskUuid = m_task.uuid;
                m_group.Store(work, kAutomationAdmin, -1);
                // Each tuple is target type, target id and target uuid. The order matters: it
                // fixes the positions in m_triggers, so 0 is the computer, 1 the static group and
                // 2 the dynamic group, and the tests index by these positions.
                for (const auto& [type, id, uuid] : std::vector<std::tuple<int, int, std::string>>{
                         {11, 101, kAutomationPc1}, {10, 3, kAutomationOffice}, {70, 5, kAutomationWindows}})
                {
                    CClientTriggerRecord trigger(2, m_task.id, m_task.uuid, type, id,
                                                 boost::uuids::string_generator()(uuid), m_group.id,
                                                 m_group.uuid, "");
                    trigger.Store(work, kAutomationAdmin, -1);
                    m_triggers.push_back(boost::uuids::to_string(trigger.uuid));
                }
            });
    }

    std::string TaskText() const { return boost::uuids::to_string(m_task.uuid); }
    // The target count routines take the group's uuid in this form, the counterpart of
    // UuidToBinary, and not as dashed text like TaskText.
    std::string GroupBytes() const { return m_group.GetObjectUuid(); }

    // TasksByNameAndValidity looks the task up by exactly this name, description, origin and
    // 40-character hash, so a change here must be made there too.
    CClientTaskRecord m_task{4, "scan", "all disks", 0, "cfg", std::string(40, 'e')};
    // The task id and uuid are still unset here; SetUp fills them in once the task is stored.
    CClientTriggerGroupRecord m_group{2, "nightly", "cfg", 0, {}, 0, false, false, {}, {}};
    // Trigger uuids as dashed text, in the order in which SetUp stored them.
    std::vector<std::string> m_triggers;
};

TEST_F(ClientProceduresTest, ListsOfATaskAndItsTriggerGroupAppend)
{
    std::vector<std::string> triggers;
    std::vector<std::string> groups;
    TargetEntries targets;
    TriggerEntries entries;
    std::map<std::string, std::int32_t> kinds;
    InWork(
        [&](CTransactionWork& work)
        {
            ClientTriggerGetUuidsByTask(work, TaskText(), triggers);
            // The second call into the same vector shows that the wrapper appends and does not
            // clear: three triggers read twice give six entries.
            ClientTriggerGetUuidsByTask(work, TaskText(), triggers);
            ClientTriggerGroupGetUuidsByTask(work, TaskText(), groups);
            ClientTriggerGroupGetAllTargets(work, m_group.id, targets);
            ClientTriggersGetByTriggerGroup(work, m_group.id, entries, kinds);
        });
    EXPECT_EQ(triggers.size(), 6u);
    EXPECT_EQ(groups, std::vector<std::string>{boost::uuids::to_string(m_group.uuid)});
    // Static groups first, computers last.
    EXPECT_EQ(targets,
              (TargetEntries{{3, kAutomationOffice}, {5, kAutomationWindows}, {101, kAutomationPc1}}));
    ASSERT_EQ(entries.size(), 3u);
    // The kind depends on the target type and is keyed by trigger uuid: type 11 gives 53, type 10
    // gives 51 and type 70 gives 52.
    EXPECT_EQ(kinds.at(m_triggers[0]), 53);
    EXPECT_EQ(kinds.at(m_triggers[1]), 51);
    EXPECT_EQ(kinds.at(m_triggers[2]), 52);

    std::vector<std::string> byTarget;
    InWork([&](CTransactionWork& work)
           { ClientTriggerGetUuidsByTarget(work, kAutomationWindows, byTarget); });
    EXPECT_EQ(byTarget, std::vector<std::string>{m_triggers[2]});

    // 40 is none of the target types stored above (10, 11, 70). Such a type is answered with an
    // exception, not with an empty list.
    TargetEntries none;
    EXPECT_THROW(
        InWork([&](CTransactionWork& work) { ClientTriggerGroupGetTargets(work, m_group.id, 40, none); }),
        std::runtime_error);
}

TEST_F(ClientProceduresTest, TargetCountsAndTheCounter)
{
    // The outputs start at values the test does not expect, so a result that was never written
    // shows up. -7 cannot be mistaken for a real count.
    std::int32_t computers = -7, staticGroups = -7, dynamicGroups = -7;
    std::uint32_t counter = 0, unknownCounter = 9;
    bool unknownFound = true;
    InWork(
        [&](CTransactionWork& work)
        {
            // The first set on a known group returns counter 1, while the same call for an unknown
            // uuid returns 0 and does not throw.
            counter = ClientTriggerGroupTargetsCountSet(work, GroupBytes(), 1, 1, 1);
            ClientTriggerGroupTargetsCountGet(work, GroupBytes(), computers, staticGroups, dynamicGroups);
            unknownCounter =
                ClientTriggerGroupTargetsCountSet(work, UuidToBinary(AutomationUuid(777)), 1, 1, 1);
            // One variable serves as all three outputs. The flag below becomes true if the call
            // reports a find or if it changes -7, so the single EXPECT_FALSE covers both.
            std::int32_t untouched = -7;
            unknownFound = ClientTriggerGroupTargetsCountGet(work, UuidToBinary(AutomationUuid(777)),
                                                             untouched, untouched, untouched) ||
                           untouched != -7;
        });
    EXPECT_EQ(counter, 1u);
    EXPECT_EQ(unknownCounter, 0u);
    EXPECT_FALSE(unknownFound);
    EXPECT_EQ(computers, 1);
    EXPECT_EQ(staticGroups, 1);
    EXPECT_EQ(dynamicGroups, 1);
}

TEST_F(ClientProceduresTest, ActiveGroupsAndPendingTargets)
{
    std::vector<std::string> active, activeSg, activeDg;
    InWork(
        [&](CTransactionWork& work)
        {
            // The last count, for dynamic groups, is 0. The group therefore appears in the general
            // list and the static group list but not in the dynamic group one.
            ClientTriggerGroupTargetsCountSet(work, GroupBytes(), 1, 1, 0);
            ClientTriggerGroupGetActiveUuids(work, true, active);
            ClientTriggerGroupGetActiveUuidsSg(work, true, activeSg);
            ClientTriggerGroupGetActiveUuidsDg(work, true, activeDg);
        });
    const std::string group = boost::uuids::to_string(m_group.uuid);
    EXPECT_EQ(active, std::vector<std::string>{group});
    EXPECT_EQ(activeSg, std::vector<std::string>{group});
    EXPECT_THAT(activeDg, IsEmpty());
    // Only true is accepted as the flag; false makes the call throw.
    EXPECT_THROW(
        InWork([&](CTransactionWork& work) { ClientTriggerGroupGetActiveUuids(work, false, active); }),
        std::runtime_error);

    EXPECT_THAT(InWork([&](CTransactionWork& work) { return ClientTriggersLoadAllUnprocessedTargets(work); }),
                IsEmpty());
    // Storing the group again with a pending difference is what makes it show up in the load. The
    // task type 4 checked below comes from the task, although only the group was stored again.
    m_group.unprocessedTargets = "diff";
    InWork([&](CTransactionWork& work) { m_group.Store(work, kAutomationAdmin, -1); });
    const auto pending =
        InWork([&](CTransactionWork& work) { return ClientTriggersLoadAllUnprocessedTargets(work); });
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].unprocessedTargets, "diff");
    EXPECT_EQ(pending[0].taskType, 4);
}

TEST_F(ClientProceduresTest, TasksByNameAndValidity)
{
    // Places the task in the group kAutomationOffice, with the same id 3 that SetUp uses for it.
    // The lookup below is asked for that group.
    ExecuteStatements(s_db->Cs(), {"INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, "
                                   "object_subtype, group_id, group_uuid) VALUES (" +
                                   std::to_string(m_task.id) + ", " + Bytes(TaskText()) + ", 50, 4, 3, " +
                                   Bytes(kAutomationOffice) + ")"});
    StaticObjectIdentifications found;
    InWork(
        [&](CTransactionWork& work)
        {
            ClientTaskGetSoiByNameDescConfig(work, "scan", "all disks", 0, std::string(40, 'e'),
                                             kAutomationOffice, found);
            // The reason is 2^32 + 1, or 4294967297. If it were cut to 32 bits anywhere on the
            // way, the row would hold 1, so the check proves the full width is kept.
            ClientTaskSetValidity(work, m_task.GetObjectUuid(), false, 0x100000001LL);
        });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].uuid().uuid(), TaskText());
    EXPECT_EQ(found[0].versionguard(), m_task.guard);
    EXPECT_EQ(Committed("SELECT task_is_valid, task_invalid_reason FROM tbl_automation_client_tasks"),
              "0|4294967297");
}

TEST(ClientProceduresStatementsTest, SqlServerCallsMatchTheRoutineScript)
{
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    // Every call in kAll is rendered for SQL Server and held against the script. The procedure
    // name is added to the failure text because the loop would not show which call failed.
    for (const ProcedureCall& call : AutomationCalls::kAll)
        EXPECT_THAT(SqlServerCallFaults(script, call.Sql(DatabaseType::MSSQL)), IsEmpty()) << call.procedure;
    // The comparison is exact, down to the trailing space, so any change to the column list or its
    // order has to be repeated here.
    EXPECT_EQ(
        CClientTaskRecord::LoadAllStatement(DatabaseType::MSSQL),
        "SELECT CT.task_id, CT.task_uuid, CT.task_type, CT.task_name, CT.task_description, CT.task_origin, "
        "CT.removed, CT.task_configuration_hash, CT.task_configuration FROM "
        "dbo.tbl_automation_client_tasks AS CT WHERE CT.removed = 0 ");
}

}  // namespace
}  // namespace Brix::Testing
