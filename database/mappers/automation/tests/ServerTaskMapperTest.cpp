/*
 * Exercises reading, listing, state keeping and hierarchy lookups of the mapper against a database
 * that the tests fill themselves. Rows come partly from the records' Store and partly from raw
 * SQL, which sets up cases such as a relation to a removed task. Rights and placements reach the
 * mapper through the hierarchy, so a test grants first, calls Reload, and only then asks as the
 * reader or the admin. Tests that ask as the system user need no grants. Refusals are checked by
 * their message, and lists are handed in with an entry already present to show that results are
 * appended.
 */
#include <gmock/gmock.h>

#include <set>
#include <string>
#include <vector>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "database/mappers/automation/AutomationMapperServerTasks.h"
#include "database/mappers/automation/tests/GenericMapperFixture.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/transactions/DatabaseRetryException.h"
#include "kernel/module/SecurityException.h"

// The server-task mapper over server tasks and triggers written through
// their records, and its answers from the access hierarchy.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::ThrowsMessage;
using testing::UnorderedElementsAreArray;
using TaskConfiguration = Brix::Common::DataDefinition::Task::ServerTaskConfiguration;
using TriggerConfiguration = Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration;
using UuidMessage = Brix::Common::DataDefinition::Common::Uuid;

/// Asks for the whole operation again at the load numbered `retryAtLoad`.
class CRetryingServerTasks : public CAutomationMapperServerTasks
{
public:
    using CAutomationMapperServerTasks::CAutomationMapperServerTasks;
    // Loads are counted from 1, so the default of 0 matches no load and the mapper then behaves
    // like its base class.
    int retryAtLoad = 0;

protected:
    // Both overrides count before they delegate, so the chosen load throws without reading
    // anything, while the loads before it have already returned their objects to the listing.
    TriggerPtr LoadServerTrigger(Brix::Database::Common::DAL::OdbcOtl::CTransactionWork& work,
                                 const std::string& trigger, bool withConfiguration) override
    {
        Retry();
        return CAutomationMapperServerTasks::LoadServerTrigger(work, trigger, withConfiguration);
    }
    TaskPtr LoadServerTask(Brix::Database::Common::DAL::OdbcOtl::CTransactionWork& work,
                           const std::string& task, bool withConfiguration) override
    {
        Retry();
        return CAutomationMapperServerTasks::LoadServerTask(work, task, withConfiguration);
    }

private:
    void Retry()
    {
        // The comparison is for equality and the count goes on through the repeated attempt, so
        // the request is raised once. With retryAtLoad = 3, loads 1 and 2 succeed, load 3 throws,
        // and the next attempt runs as loads 4, 5 and 6. Resetting the count for each attempt
        // would make every attempt fail at the same place.
        if (++m_loads == retryAtLoad)
            throw Brix::Database::Common::DAL::OdbcOtl::CDatabaseRetryException("again");
    }
    // Shared by trigger and task loads and never reset, so one mapper object can stage one retry;
    // a test that needs another makes a new object.
    int m_loads = 0;
};

// Adds a mapper and the grant helpers to the generic fixture. The helpers only write rows; a
// mapper built earlier keeps the hierarchy it was given, so Reload has to follow the grants before
// rights are tested.
class ServerTaskMapperTest : public CGenericMapperTest
{
protected:
    void SetUp() override
    {
        CGenericMapperTest::SetUp();
        // The owner of the tasks is loaded as a console user, which needs its
        // change-log row.
        Execute(
            {"INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, "
             "object_type) VALUES (" +
             Bytes(kAutomationAdmin) + ", " + std::to_string(kAutomationSeedGuard) + ", 1, " +
             std::to_string(CSecurityUserRecord::kObjectType) + ")"});
        // Comes last because the mapper is handed the hierarchy and change pointers as they stand
        // at this moment.
        MakeMapper();
    }

    void MakeMapper()
    {
        // The hierarchy is passed twice, as the smart pointer and as a raw pointer, and both must
        // refer to the same object. After the fixture replaces its hierarchy this has to run
        // again, or the mapper goes on answering from the former one.
        m_serverTasks = std::make_shared<CAutomationMapperServerTasks>(
            DatabaseType::MySQL, s_db->Pool(), m_hierarchy, m_changes.get(), m_hierarchy.get());
    }

    /// A live trigger of the type with its configuration, related to the task.
    ServerTrigger StoreConfiguredTrigger(const ServerTask& task, TriggerConfiguration::Type type)
    {
        TriggerConfiguration configuration;
        // The type is the only field set, and it goes both into the serialized configuration and
        // into the record itself, so the two agree.
        configuration.set_triggertype(type);
        ServerTrigger trigger(type, "nightly", "every night", configuration.SerializeAsString(),
                              task.taskType, true);
        InWork([&](Work& work) { trigger.Store(work, kAutomationAdmin, -1); });
        // Runs after Store because the row needs the trigger's id, which the constructor was not
        // given. The INSERT names no columns, so the values must keep the table's order: task id,
        // task uuid, trigger id, trigger uuid.
        Execute({"INSERT INTO tbl_automation_server_task_trigger_relations VALUES (" +
                 std::to_string(task.id) + ", " + Bytes(Text(task)) + ", " + std::to_string(trigger.id) +
                 ", " + Bytes(Text(trigger)) + ")"});
        return trigger;
    }

    /// Places the object in Office, where the admin may read, use and write
    /// objects of its kind and the reader, when `readerReads`, only read them.
    void Grant(const Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord& record, int objectType,
               bool readerReads = true)
    {
        // Rights are attached to the access object of the type and subtype, not to the single
        // object, so a grant covers other objects of the same kind too.
        const int subtype = record.GetObjectSubtype();
        const std::string kind = Bytes(CHierarchyMap::SubtypeAccessObject(objectType, subtype));
        // IGNORE lets two objects of one kind be granted in turn without the repeated rights rows
        // failing. It also means that readerReads = false merely leaves out the row for competence
        // 21: a read right given earlier for the same kind stays in force.
        Execute(
            {"INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, "
             "group_id, group_uuid) VALUES (" +
                 std::to_string(record.id) + ", " + Bytes(Text(record)) + ", " + std::to_string(objectType) +
                 ", " + std::to_string(subtype) + ", 3, " + Bytes(kAutomationOffice) + ")",
             "INSERT IGNORE INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, "
             "use_access, write_access) VALUES (20, " +
                 kind + ", 1, 1, 1)" + (readerReads ? ", (21, " + kind + ", 1, 0, 0)" : std::string())});
    }

    /// The reader may read notifications.
    void GrantNotifications()
    {
        // Notifications are covered by one right on a fixed domain, so unlike Grant this takes no
        // record and writes no placement.
        Execute(
            {"INSERT IGNORE INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, "
             "use_access, write_access) VALUES (21, " +
             Bytes(CAutomationMapperServerTasks::kNotificationDomain) + ", 1, 0, 0)"});
    }

    /// A new hierarchy and mapper that know what was granted.
    void Reload()
    {
        // The order matters: MakeMapper picks up the hierarchy that the restart has just put in
        // place.
        RestartWithGeneric();
        MakeMapper();
    }

    // Returns a set because the filter cases care about membership, not order. A trigger listed
    // twice would collapse into one entry here; the retry test checks list sizes instead.
    std::set<std::string> TriggerUuids(bool onlyEnabled, bool onlyValid, bool onlyUserEnabled)
    {
        std::vector<CAutomationMapperServerTasks::TriggerPtr> triggers;
        // Asked as the system user, so the triggers need neither placement nor rights and the
        // filters alone decide the result.
        m_serverTasks->GetSimpleServerTriggers(kAutomationSystemUser, false, onlyEnabled, onlyValid,
                                               onlyUserEnabled, triggers);
        std::set<std::string> uuids;
        for (const auto& trigger : triggers)
            uuids.insert(trigger->uuid.uuid());
        return uuids;
    }

    // Replaced as a whole by MakeMapper, so a pointer or reference to the earlier mapper should
    // not be kept across a Reload.
    std::shared_ptr<CAutomationMapperServerTasks> m_serverTasks;
};

TEST_F(ServerTaskMapperTest, ReadsOneTriggerAndOneTaskWithOrWithoutTheirConfiguration)
{
    const ServerTask task = StoreServerTask(5, ServerTaskConfigurationOf(TaskConfiguration::GENERATE_REPORT));
    const ServerTrigger trigger = StoreConfiguredTrigger(task, TriggerConfiguration::SCHEDULER);
    // The name and native = 0 give the owner values that differ from the fallback: the loop
    // expects type 2 and this name, whereas a missing user row yields type 1 and an empty name.
    Execute({"UPDATE tbl_security_users SET user_full_name = 'Ada Admin', native = 0 WHERE user_uuid = " +
             Bytes(kAutomationAdmin)});
    // The numbers are the object types under which these tests place things, 40 for tasks and 60
    // for triggers. The reader gets read access to both.
    Grant(task, 40);
    Grant(trigger, 60);
    Reload();

    // Both passes expect the same values, so names, owner and trigger type must not depend on the
    // configuration being requested.
    for (const bool withConfiguration : {true, false})
    {
        SCOPED_TRACE(withConfiguration);
        const auto loadedTrigger = m_serverTasks->GetSimpleServerTrigger(kAutomationReader, withConfiguration,
                                                                         UuidOf(Text(trigger)));
        ASSERT_NE(loadedTrigger, nullptr);
        EXPECT_EQ(loadedTrigger->uuid.uuid(), Text(trigger));
        EXPECT_EQ(loadedTrigger->objectData.name(), "nightly");
        EXPECT_EQ(loadedTrigger->objectData.description(), "every night");
        EXPECT_EQ(loadedTrigger->configuration.triggertype(), TriggerConfiguration::SCHEDULER);
        EXPECT_EQ(loadedTrigger->owner.uuid(), kAutomationAdmin);

        const auto loadedTask =
            m_serverTasks->GetSimpleServerTask(kAutomationReader, withConfiguration, UuidOf(Text(task)));
        ASSERT_NE(loadedTask, nullptr);
        EXPECT_EQ(loadedTask->uuid.uuid(), Text(task));
        EXPECT_EQ(loadedTask->objectData.name(), "task");
        EXPECT_EQ(loadedTask->objectData.description(), "a server task");
        EXPECT_EQ(loadedTask->owner.uuid(), kAutomationAdmin);
        EXPECT_EQ(loadedTask->ownerUserName, "Ada Admin");
        EXPECT_EQ(loadedTask->ownerUserType, 2);
    }

    // Without its configuration a task carries only its type: the stored
    // configuration names another type, the record's column wins.
    Execute({"UPDATE tbl_automation_server_tasks SET task_type = 7 WHERE task_uuid = " + Bytes(Text(task))});
    // There is no Reload after the UPDATE, yet 7 is expected at once: the mapper has to read the
    // task row anew for each call.
    EXPECT_EQ(m_serverTasks->GetSimpleServerTask(kAutomationSystemUser, false, UuidOf(Text(task)))
                  ->configuration.tasktype(),
              7);
    // With the configuration requested, the type comes from the stored message, which the UPDATE
    // of the column did not touch.
    EXPECT_EQ(m_serverTasks->GetSimpleServerTask(kAutomationSystemUser, true, UuidOf(Text(task)))
                  ->configuration.tasktype(),
              TaskConfiguration::GENERATE_REPORT);

    // An owner who is no console user is a native one without a name.
    Execute({"DELETE FROM tbl_security_users WHERE user_uuid = " + Bytes(kAutomationAdmin)});
    // A missing owner row must not make the task itself disappear; only the two owner fields fall
    // back.
    const auto ownerless =
        m_serverTasks->GetSimpleServerTask(kAutomationSystemUser, false, UuidOf(Text(task)));
    ASSERT_NE(ownerless, nullptr);
    EXPECT_EQ(ownerless->ownerUserName, "");
    EXPECT_EQ(ownerless->ownerUserType, 1);
}

// Absence is answered with a null pointer rather than an exception, so callers have to test the
// result before using it.
TEST_F(ServerTaskMapperTest, UnknownRemovedAndMalformedObjectsLoadNothing)
{
    ServerTask removed = StoreServerTask(5);
    ServerTrigger removedTrigger = StoreServerTrigger(removed);
    InWork(
        [&](Work& work)
        {
            removedTrigger.Remove(work, kAutomationAdmin, -1);
            removed.Remove(work, kAutomationAdmin, -1);
        });
    // Each string goes to both getters. The first two belonged to objects that have been removed,
    // the third is well formed but was never stored, and the last cannot be parsed as a uuid and
    // must still yield null instead of throwing.
    for (const std::string& uuid :
         {Text(removed), Text(removedTrigger), AutomationUuid(999), std::string("no uuid")})
    {
        SCOPED_TRACE(uuid);
        EXPECT_EQ(m_serverTasks->GetSimpleServerTask(kAutomationSystemUser, true, UuidOf(uuid)), nullptr);
        EXPECT_EQ(m_serverTasks->GetSimpleServerTrigger(kAutomationSystemUser, true, UuidOf(uuid)), nullptr);
    }
}

TEST_F(ServerTaskMapperTest, ListsTheTriggersThatPassTheFilters)
{
    const ServerTask task = StoreServerTask(5);
    const std::string plain = Text(StoreServerTrigger(task));
    const std::string switchedOff = Text(StoreServerTrigger(task));
    const std::string switchedOn = Text(StoreServerTrigger(task));
    const std::string invalid = Text(StoreServerTrigger(task));
    const std::string userDisabled = Text(StoreServerTrigger(task));
    ServerTrigger removed = StoreServerTrigger(task);
    // The removed trigger appears in none of the expected sets, not even the one with all filters
    // off, so removal is not something a caller has to filter out.
    InWork([&](Work& work) { removed.Remove(work, kAutomationAdmin, -1); });
    // Only these two triggers get a state. The others have none, and the cases below expect
    // onlyEnabled to let them through: it drops a trigger whose state says off, not one without a
    // state.
    m_serverTasks->SetServerTriggerState(kAutomationSystemUser, UuidOf(switchedOff), false, UuidOf("state"));
    m_serverTasks->SetServerTriggerState(kAutomationSystemUser, UuidOf(switchedOn), true, UuidOf("state"));
    // Validity and the user's switch are columns of the trigger row, separate from the state set
    // above. Each of the three conditions therefore has exactly one trigger that fails it.
    Execute({"UPDATE tbl_automation_server_triggers SET trigger_is_valid = 0 WHERE trigger_uuid = " +
                 Bytes(invalid),
             "UPDATE tbl_automation_server_triggers SET is_enabled = 0 WHERE trigger_uuid = " +
                 Bytes(userDisabled)});

    // The first case is the baseline, the next three each lose one trigger, and the last combines
    // the filters. With all three on, five live triggers minus switchedOff, invalid and
    // userDisabled leave plain and switchedOn.
    const struct
    {
        bool onlyEnabled, onlyValid, onlyUserEnabled;
        std::set<std::string> expected;
    } cases[] = {
        {false, false, false, {plain, switchedOff, switchedOn, invalid, userDisabled}},
        {true, false, false, {plain, switchedOn, invalid, userDisabled}},
        {false, true, false, {plain, switchedOff, switchedOn, userDisabled}},
        {false, false, true, {plain, switchedOff, switchedOn, invalid}},
        {true, true, true, {plain, switchedOn}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.onlyEnabled << c.onlyValid << c.onlyUserEnabled);
        EXPECT_EQ(TriggerUuids(c.onlyEnabled, c.onlyValid, c.onlyUserEnabled), c.expected);
    }

    // The caller's list keeps what it held; the configuration is only the type
    // unless asked for.
    std::vector<CAutomationMapperServerTasks::TriggerPtr> triggers{nullptr};
    m_serverTasks->GetSimpleServerTriggers("", true, true, true, true, triggers);
    // One entry held before the call plus plain and switchedOn makes three.
    ASSERT_EQ(triggers.size(), 3u);
    EXPECT_EQ(triggers[0], nullptr);
    EXPECT_EQ(triggers[1]->owner.uuid(), kAutomationAdmin);
}

// Two ways of granting are mixed on purpose: ordinary tasks are checked by placement and kind,
// notification tasks by the right on their domain.
TEST_F(ServerTaskMapperTest, TheTasksOfATriggerUnderTheReadersRights)
{
    const ServerTask report = StoreServerTask(5);
    // StoreServerTrigger already relates the trigger to the task it is given, which is why the
    // report is expected below without a call to relate.
    const ServerTrigger trigger = StoreServerTrigger(report);
    ServerTask removed = StoreServerTask(5);
    InWork([&](Work& work) { removed.Remove(work, kAutomationAdmin, -1); });
    const ServerTask firstNotification = StoreServerTask(7);
    const ServerTask secondNotification = StoreServerTask(7);
    const auto relate = [&](const ServerTask& task, const ServerTrigger& to)
    {
        Execute({"INSERT INTO tbl_automation_server_task_trigger_relations VALUES (" +
                 std::to_string(task.id) + ", " + Bytes(Text(task)) + ", " + std::to_string(to.id) + ", " +
                 Bytes(Text(to)) + ")"});
    };
    // The relation points to a task that is already removed. It must be skipped without a null
    // entry or an error, since the loop below dereferences every element after the first.
    relate(removed, trigger);
    relate(firstNotification, trigger);
    relate(secondNotification, trigger);
    Grant(report, 40);
    GrantNotifications();
    Reload();

    for (const std::string& user : {kAutomationSystemUser, kAutomationReader})
    {
        SCOPED_TRACE(user);
        std::vector<CAutomationMapperServerTasks::TaskPtr> tasks{nullptr};
        // The system user and the reader must get the same list, the reader only because of the
        // grants made before Reload.
        m_serverTasks->GetSimpleServerTasksForTrigger(user, false, Text(trigger), tasks);
        ASSERT_FALSE(tasks.empty());
        EXPECT_EQ(tasks[0], nullptr);
        std::vector<std::string> uuids;
        for (std::size_t i = 1; i < tasks.size(); ++i)
            uuids.push_back(tasks[i]->uuid.uuid());
        // Order is left open, but the matcher still counts elements, so a task listed twice would
        // fail here.
        EXPECT_THAT(uuids, UnorderedElementsAreArray(
                               {Text(report), Text(firstNotification), Text(secondNotification)}));
    }

    // A task the reader may not read ends the list with the refusal naming
    // it; the server's own user still gets it.
    const ServerTask hidden = StoreServerTask(6);
    const ServerTrigger hiddenTrigger = StoreServerTrigger(hidden);
    // This task has another type than the report. Grant never withdraws a right, so a task of a
    // kind the reader was already given would stay readable despite the false.
    Grant(hidden, 40, false);
    Reload();
    std::vector<CAutomationMapperServerTasks::TaskPtr> tasks;
    EXPECT_THAT(
        [&] {
            m_serverTasks->GetSimpleServerTasksForTrigger(kAutomationReader, false, Text(hiddenTrigger),
                                                          tasks);
        },
        ThrowsMessage<CSecurityException>("AuthorizeUser: User " + kAutomationReader +
                                          " is not authorized to access object " + Text(hidden) +
                                          " for: read"));
    m_serverTasks->GetSimpleServerTasksForTrigger(kAutomationSystemUser, false, Text(hiddenTrigger), tasks);
    // The same list was passed to the refused call before. A size of one shows that the refusal
    // left nothing behind and that the system user's call appended the single task.
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->uuid.uuid(), Text(hidden));

    // Notifications need the reader's right on their domain.
    Execute({"DELETE FROM tbl_competence_access_rights WHERE object_uuid = " +
             Bytes(CAutomationMapperServerTasks::kNotificationDomain)});
    Reload();
    // The reader may still read the report, yet the whole listing is refused as soon as a
    // notification lacks its right. The message names the domain instead of a task, so no
    // notification uuid is expected in it.
    EXPECT_THAT(
        [&]
        { m_serverTasks->GetSimpleServerTasksForTrigger(kAutomationReader, false, Text(trigger), tasks); },
        ThrowsMessage<CSecurityException>(testing::HasSubstr(
            std::string(CAutomationMapperServerTasks::kNotificationDomain) + " for: read")));

    std::vector<CAutomationMapperServerTasks::TaskPtr> none;
    // A trigger that was never stored gives an empty list, not an error.
    m_serverTasks->GetSimpleServerTasksForTrigger(kAutomationSystemUser, false, AutomationUuid(999), none);
    EXPECT_THAT(none, IsEmpty());
}

// An attempt started over after a retry request takes back what the
// abandoned one appended: each object is listed once after what the list held.
TEST_F(ServerTaskMapperTest, ARetriedListingAppendsOnlyWhatTheCommittingAttemptRead)
{
    // Three triggers are stored in all, and the last one fires two tasks: the one it was stored
    // with and the one added by the relation row.
    const ServerTask task = StoreServerTask(5);
    StoreServerTrigger(task);
    StoreServerTrigger(task);
    const ServerTask second = StoreServerTask(5);
    const ServerTrigger trigger = StoreServerTrigger(task);
    Execute({"INSERT INTO tbl_automation_server_task_trigger_relations VALUES (" + std::to_string(second.id) +
             ", " + Bytes(Text(second)) + ", " + std::to_string(trigger.id) + ", " + Bytes(Text(trigger)) +
             ")"});

    CRetryingServerTasks triggers(DatabaseType::MySQL, s_db->Pool(), m_hierarchy, m_changes.get(),
                                  m_hierarchy.get());
    // The third load is the last of the first attempt, so two triggers have been read by then. The
    // expected size is 1 held entry + 3 triggers = 4; keeping the abandoned attempt's entries
    // would give 6.
    triggers.retryAtLoad = 3;
    std::vector<CAutomationMapperServerTasks::TriggerPtr> listed{nullptr};
    triggers.GetSimpleServerTriggers("", false, false, false, false, listed);
    EXPECT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], nullptr);

    // A new object, because the load count of the first one has already passed its mark.
    CRetryingServerTasks tasks(DatabaseType::MySQL, s_db->Pool(), m_hierarchy, m_changes.get(),
                               m_hierarchy.get());
    // One task is read before the retry is requested. The expected size is 1 + 2 = 3; without
    // taking back the first attempt's task it would be 4.
    tasks.retryAtLoad = 2;
    std::vector<CAutomationMapperServerTasks::TaskPtr> fired{nullptr};
    tasks.GetSimpleServerTasksForTrigger(kAutomationSystemUser, false, Text(trigger), fired);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], nullptr);
}

// One trigger goes through its whole cycle: no state, first state, overwritten state, cleared
// state. The admin writes under the use right and the reader reads under the read right.
TEST_F(ServerTaskMapperTest, KeepsReadsAndRemovesATriggersState)
{
    const ServerTrigger trigger = StoreServerTrigger(StoreServerTask(5));
    const UuidMessage uuid = UuidOf(Text(trigger));
    Grant(trigger, 60);
    Reload();

    // No state: false, both outputs untouched.
    bool enabled = true;
    // Start values that a default-constructed result would not have, so that any write to the
    // outputs shows up in the checks after the call.
    UuidMessage state = UuidOf("untouched");
    EXPECT_FALSE(m_serverTasks->GetServerTriggerState(kAutomationReader, uuid, enabled, state));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(state.uuid(), "untouched");

    // A state larger than one read piece comes back whole.
    const std::string big(40000, 'x');
    for (const auto& [flag, text] : {std::pair{false, std::string("first")}, std::pair{true, big}})
    {
        // The state travels in a uuid message but is treated as plain text, so it may have any
        // content and length. The second round changes flag and text together, which shows that
        // both are overwritten.
        m_serverTasks->SetServerTriggerState(kAutomationAdmin, uuid, flag, UuidOf(text));
        ASSERT_TRUE(m_serverTasks->GetServerTriggerState(kAutomationReader, uuid, enabled, state));
        EXPECT_EQ(enabled, flag);
        EXPECT_EQ(state.uuid(), text);
    }
    // Two writes for the same trigger leave a single row: setting a state replaces the earlier
    // one.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_trigger_states"), "1");

    m_serverTasks->ClearServerTriggerState(kAutomationAdmin, uuid);
    // After clearing, the answer is again that of a trigger which never had a state, and the row
    // itself is gone rather than blanked.
    EXPECT_FALSE(m_serverTasks->GetServerTriggerState(kAutomationSystemUser, uuid, enabled, state));
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_trigger_states"), "0");
}

TEST_F(ServerTaskMapperTest, AUserWithoutTheRightIsRefusedBeforeAnyWrite)
{
    const ServerTrigger trigger = StoreServerTrigger(StoreServerTask(5));
    const UuidMessage uuid = UuidOf(Text(trigger));
    Grant(trigger, 60);
    Reload();
    // Gives the refused calls something to damage: without a stored state, a clear that wrongly
    // went through could not be noticed.
    m_serverTasks->SetServerTriggerState(kAutomationAdmin, uuid, true, UuidOf("kept"));
    // Setting and clearing both ask for the use right, which Grant withholds from the reader, so
    // one expected message serves both calls.
    const std::string refusal = "AuthorizeUser: User " + kAutomationReader +
                                " is not authorized to access object " + Text(trigger) + " for: use";

    // Flag and text both differ from what is stored, so even a partial write would be seen
    // afterwards.
    EXPECT_THAT([&] { m_serverTasks->SetServerTriggerState(kAutomationReader, uuid, false, UuidOf("lost")); },
                ThrowsMessage<CSecurityException>(refusal));
    EXPECT_THAT([&] { m_serverTasks->ClearServerTriggerState(kAutomationReader, uuid); },
                ThrowsMessage<CSecurityException>(refusal));
    // Starts as the opposite of the stored flag, so the true checked below can only come from the
    // read.
    bool enabled = false;
    UuidMessage state;
    ASSERT_TRUE(m_serverTasks->GetServerTriggerState(kAutomationReader, uuid, enabled, state));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(state.uuid(), "kept");
}

TEST_F(ServerTaskMapperTest, AnswersComputerAndGroupQuestionsFromTheHierarchy)
{
    EXPECT_EQ(m_serverTasks->GetComputerName(UuidOf(kAutomationPc1)),
              m_hierarchy->GetComputerName(kAutomationPc1));
    // Guards the comparison above, which would also hold if both sides were empty.
    EXPECT_FALSE(m_serverTasks->GetComputerName(UuidOf(kAutomationPc1)).empty());
    // An unknown computer has an empty name, whereas asking for its group path throws, so callers
    // have to handle the two differently.
    EXPECT_EQ(m_serverTasks->GetComputerName(UuidOf(AutomationUuid(999))), "");

    std::vector<std::string> ids, names;
    m_serverTasks->GetGroupPathByComputerUuid(kAutomationPc3, "", ids, names);
    // The path runs from the computer's own group outwards to the root, and names is filled in
    // parallel with one entry per id.
    EXPECT_THAT(ids, ElementsAre(kAutomationLab, kAutomationAll));
    EXPECT_EQ(names.size(), 2u);
    EXPECT_THAT([&] { m_serverTasks->GetGroupPathByComputerUuid(AutomationUuid(999), "", ids, names); },
                ThrowsMessage<std::runtime_error>("GetGroupPathByComputerUuid: computer uuid not found"));

    std::vector<std::string> ancestors{"kept"};
    m_serverTasks->GetGroupPath(kAutomationOffice, ancestors);
    // The group itself comes first, followed by its ancestors, and the entry already in the list
    // stays in front.
    EXPECT_THAT(ancestors, ElementsAre("kept", kAutomationOffice, kAutomationAll));
    std::vector<std::string> noGroup;
    // A computer's uuid is not a group, so nothing is appended and nothing is thrown.
    m_serverTasks->GetGroupPath(kAutomationPc1, noGroup);
    EXPECT_THAT(noGroup, IsEmpty());

    Execute({"UPDATE tbl_computers SET muted = 1 WHERE computer_uuid = " + Bytes(kAutomationPc2)});
    // Muting is answered from the hierarchy, so the UPDATE takes effect for the mapper only after
    // both have been rebuilt.
    RestartWithGeneric();
    MakeMapper();
    EXPECT_TRUE(m_serverTasks->IsComputerMuted(kAutomationPc2));
    EXPECT_FALSE(m_serverTasks->IsComputerMuted(kAutomationPc1));
    // A computer the hierarchy does not know counts as not muted, so false does not prove that the
    // computer exists.
    EXPECT_FALSE(m_serverTasks->IsComputerMuted(AutomationUuid(999)));
}

}  // namespace
}  // namespace Brix::Testing
