/*
 * Stores, loads and removes the record classes for client tasks, triggers and trigger groups and
 * for server tasks and triggers on the fixture's database. InWork runs each step as a mapper
 * operation, and Operation reads what the step left in the change log. One test drives all five
 * kinds through CDatabaseRecord with the factories of RecordCases; the others check the columns
 * and errors of single kinds. Uuid, id and guard are filled in by Store, so a record must be
 * stored before another one can refer to it.
 */
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataDefinition/Replication/replicationstaticobject_automation.pb.h"
#include "DataDefinition/Task/clienttaskconfiguration_proto.pb.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/ClientTriggerGroupRecord.h"
#include "database/mappers/automation/ClientTriggerRecord.h"
#include "database/mappers/automation/MapperOperation.h"
#include "database/mappers/automation/ServerTaskRecord.h"
#include "database/mappers/automation/tests/AutomationFixture.h"
#include "database/testing/Statements.h"

// The automation records against the installed tables: each stores, loads by
// uuid in every form, is removed as its kind says and registers its changes
// in the change log.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

class AutomationRecordsTest : public CAutomationMapperTest
{
protected:
    // The result of the body is handed back, so that a test can assert the outcome of Load
    // directly. Exceptions reach the caller as well, which the tests with a try block rely on.
    template <typename Body>
    auto InWork(Body&& body)
    {
        return RunMapperOperation(MapperConnection{DatabaseType::MySQL, s_db->Pool(), m_changes.get()},
                                  "AutomationRecordsTest", nullptr, std::forward<Body>(body));
    }

    /// The operations of the object's change-log row, "-" when it has none.
    std::string Operation(const boost::uuids::uuid& uuid)
    {
        const std::string rows =
            Committed("SELECT operation FROM tbl_static_object_changes WHERE object_uuid = " +
                      Bytes(boost::uuids::to_string(uuid)));
        // The codes seen in these tests are 1 for new, 2 for changed, 3 for removed with the row
        // kept and 10 for removed with the row deleted.
        return rows.empty() ? "-" : rows;
    }
};

// One line of the table for the shared test. The factories return the base class, so the same
// steps can run on each kind without knowing its type.
struct RecordCase
{
    const char* name;
    std::function<std::unique_ptr<CDatabaseRecord>()> make;   ///< a record with content
    std::function<std::unique_ptr<CDatabaseRecord>()> empty;  ///< a record to load into
    // The table and its uuid column are put into the query that looks at the row after removal, so
    // they must be the names as installed.
    const char* table;
    const char* uuidColumn;
    /// Removal deletes the row (kind 10) instead of keeping it marked (kind 3).
    bool deletes;
};

std::vector<RecordCase> RecordCases()
{
    // No rows exist for 600 and 601, so the trigger and the trigger group are stored with
    // references that lead nowhere. The lambdas that use these uuids capture them by value because
    // they outlive this function.
    const auto task = U(AutomationUuid(600));
    const auto group = U(AutomationUuid(601));
    return {
        {"client task",
         []
         {
             return std::make_unique<CClientTaskRecord>(4, "scan", "all disks", 1, std::string("\x08\x04", 2),
                                                        std::string(40, 'a'));
         },
         [] { return std::make_unique<CClientTaskRecord>(); }, "tbl_automation_client_tasks", "task_uuid",
         false},
        {"client trigger",
         [=] {
             // Type 11 with id 101 is the seeded pc1. A computer target gives the row kind 53, the
             // same kind the empty record below is made with.
             return std::make_unique<CClientTriggerRecord>(2, 600, task, 11, 101, U(kAutomationPc1), 601,
                                                           group, "");
         },
         [] { return std::make_unique<CClientTriggerRecord>(53); }, "tbl_automation_client_triggers",
         "trigger_uuid", true},
        {"client trigger group",
         [=]
         {
             // A default ptime is not-a-date-time, which suits a group whose expiration flag is
             // false.
             return std::make_unique<CClientTriggerGroupRecord>(2, "nightly", "cfg", 600, task, 4, false,
                                                                false, ptime(), ptime());
         },
         [] { return std::make_unique<CClientTriggerGroupRecord>(); }, "tbl_automation_client_trigger_groups",
         "trigger_group_uuid", true},
        {"server task",
         [] {
             return std::make_unique<CServerTaskRecord>(3, "report", "weekly", "cfg", 1, U(kAutomationAdmin));
         },
         [] { return std::make_unique<CServerTaskRecord>(); }, "tbl_automation_server_tasks", "task_uuid",
         false},
        {"server trigger",
         [] { return std::make_unique<CServerTriggerRecord>(1, "hourly", "every hour", "cfg", -1, true); },
         [] { return std::make_unique<CServerTriggerRecord>(); }, "tbl_automation_server_triggers",
         "trigger_uuid", false},
    };
}

TEST_F(AutomationRecordsTest, EachRecordStoresLoadsByEveryUuidFormAndIsRemovedAsItsKindSays)
{
    for (const RecordCase& c : RecordCases())
    {
        SCOPED_TRACE(c.name);
        auto record = c.make();
        // The guard -1 goes with a record that has no stored state yet. Store then fills in the
        // uuid, id and guard that the rest of the loop works with.
        InWork([&](CTransactionWork& work) { record->Store(work, kAutomationAdmin, -1); });
        ASSERT_NE(record->uuid, boost::uuids::uuid{});
        ASSERT_GE(record->id, 0);
        EXPECT_EQ(Operation(record->uuid), "1");
        const std::string text = boost::uuids::to_string(record->uuid);
        // The three forms are the plain text of 36 characters, the same in braces with 38, and
        // what GetObjectUuid returns.
        for (const std::string& form : {text, "{" + text + "}", record->GetObjectUuid()})
        {
            SCOPED_TRACE(form.size());
            auto loaded = c.empty();
            // A form of 16 characters is the raw bytes and not text, so that round uses the
            // overload that takes a uuid.
            ASSERT_TRUE(InWork(
                [&](CTransactionWork& work)
                { return form.size() == 16 ? loaded->Load(work, record->uuid) : loaded->Load(work, form); }));
            EXPECT_EQ(loaded->id, record->id);
            // The guard that Store left on the record must be the one a later Load reads, because
            // callers hand it back to prove that they saw the latest state.
            EXPECT_EQ(loaded->guard, record->guard);
            EXPECT_GE(loaded->guard, 0);
        }

        // A change under the guard read passes; a stale guard is refused.
        const std::int64_t firstGuard = record->guard;
        // The guard is copied beforehand because a successful Store gives the record a new one.
        // That makes the same value stale for the attempt further down.
        InWork([&](CTransactionWork& work) { record->Store(work, kAutomationAdmin, firstGuard); });
        EXPECT_EQ(Operation(record->uuid), "2");
        try
        {
            InWork([&](CTransactionWork& work) { record->Store(work, kAutomationAdmin, firstGuard); });
            // ADD_FAILURE records the failure without throwing, so the catch block below does not
            // swallow it.
            ADD_FAILURE() << "a stale guard passed";
        }
        catch (const std::exception& e)
        {
            // A result of 0 from rfind with start position 0 means that the message begins with
            // this text. The rest names the object, which differs from run to run.
            EXPECT_EQ(std::string(e.what()).rfind("Store: Guard conflict on object (", 0), 0u) << e.what();
        }

        // The refused Store has not spoiled the record: its guard still comes from the last
        // successful one, and the removal passes with it.
        InWork([&](CTransactionWork& work) { record->Remove(work, kAutomationAdmin, record->guard); });
        const std::string rows = Committed(std::string("SELECT removed FROM ") + c.table + " WHERE " +
                                           c.uuidColumn + " = " + Bytes(text));
        // A deleted row gives an empty result, while a kept row shows its removed mark as 1.
        EXPECT_EQ(rows, c.deletes ? "" : "1");
        EXPECT_EQ(Operation(record->uuid), c.deletes ? "10" : "3");
        auto gone = c.empty();
        // Load must report nothing for both ways of removal, so a row that is merely marked counts
        // as absent too.
        EXPECT_FALSE(InWork([&](CTransactionWork& work) { return gone->Load(work, text); }));
    }
}

// The columns a record writes come back as they were, the per-kind rules
// included: the trigger row keeps its own kind and writes it as so_type.
TEST_F(AutomationRecordsTest, ClientRecordsRoundTripTheirColumns)
{
    Brix::Common::DataDefinition::Task::ClientTaskConfiguration configuration;
    configuration.set_tasktype(
        static_cast<Brix::Common::DataDefinition::Task::ClientTaskConfiguration::Type>(4));
    CClientTaskRecord task(4, "scan", "all disks", 1, configuration.SerializeAsString(),
                           std::string(40, 'b'));
    // The task id, uuid and type are placeholders here. The first two are set once the task has
    // been stored, and the type stays 0 to show later that Load does not take it from this record.
    CClientTriggerGroupRecord group(2, "nightly", "group-cfg", 0, {}, 0, true, true,
                                    time_from_string("2030-02-03 04:05:06.789"), ptime());
    group.unprocessedTargets = "pending";
    // Both records are stored in one work, with the task first, because the group needs the id and
    // uuid that the task's Store assigns.
    InWork(
        [&](CTransactionWork& work)
        {
            task.Store(work, kAutomationAdmin, -1);
            group.taskId = task.id;
            group.taskUuid = task.uuid;
            group.Store(work, kAutomationAdmin, -1);
        });
    // Target type 10 with id 3 is the Office group. The configuration is left empty, so the text
    // found after loading must come from the trigger group's row.
    CClientTriggerRecord trigger(2, task.id, task.uuid, 10, 3, U(kAutomationOffice), group.id, group.uuid,
                                 "");
    InWork([&](CTransactionWork& work) { trigger.Store(work, kAutomationAdmin, -1); });
    // The row kind 51 is derived from target type 10; the 3 is the id of Office.
    EXPECT_EQ(Committed("SELECT so_type, target_id FROM tbl_automation_client_triggers"), "51|3");

    CClientTaskRecord loadedTask;
    CClientTriggerGroupRecord loadedGroup;
    // Made on purpose with the kind for computers, although the stored row is 51, to see which of
    // the two is kept.
    CClientTriggerRecord loadedTrigger(53);
    // A failed ASSERT leaves just this lambda, so the expectations further down still run and may
    // fail as well.
    InWork(
        [&](CTransactionWork& work)
        {
            ASSERT_TRUE(loadedTask.Load(work, task.uuid));
            ASSERT_TRUE(loadedGroup.Load(work, group.uuid));
            ASSERT_TRUE(loadedTrigger.Load(work, trigger.uuid));
        });
    EXPECT_EQ(loadedTask.name, "scan");
    EXPECT_EQ(loadedTask.description, "all disks");
    EXPECT_EQ(loadedTask.origin, 1);
    EXPECT_EQ(loadedTask.configuration, task.configuration);
    EXPECT_EQ(loadedTask.configurationHash, std::string(40, 'b'));
    EXPECT_EQ(loadedTask.GetObjectSubtype(), 4);

    EXPECT_EQ(loadedGroup.description, "nightly");
    EXPECT_EQ(loadedGroup.configuration, "group-cfg");
    // The group was stored with type 0, so the 4 is read from the row of its task.
    EXPECT_EQ(loadedGroup.taskType, 4);
    EXPECT_TRUE(loadedGroup.hasExpiration);
    EXPECT_TRUE(loadedGroup.expirationIsUtc);
    // The fraction of a second is cut off and not rounded: 04:05:06.789 comes back as 04:05:06.
    EXPECT_EQ(loadedGroup.expiration, time_from_string("2030-02-03 04:05:06"));
    // A time that was not set stays not-a-date-time even though the group does have an expiration.
    EXPECT_TRUE(loadedGroup.expirationMaxUtc.is_not_a_date_time());
    EXPECT_EQ(loadedGroup.unprocessedTargets, "pending");

    // Loaded for a computer target, the row of a static-group target keeps 53.
    EXPECT_EQ(loadedTrigger.GetObjectType(), 53);
    EXPECT_EQ(loadedTrigger.targetUuid, U(kAutomationOffice));
    EXPECT_EQ(loadedTrigger.triggerGroupConfiguration, "group-cfg");
    // The cast gives null if the record hands out another kind of data, and the assertion below
    // stops the test before it is used.
    const auto data = std::dynamic_pointer_cast<
        const Brix::Common::DataDefinition::Replication::ReplicationClientTriggerData>(
        loadedTrigger.GetObjectData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->trigger_relation().targetuuid().uuid(), kAutomationOffice);
    EXPECT_EQ(data->trigger_type(), 2);
}

// Without expiration both times are stored as NULL whatever the record holds;
// no pending targets are stored as NULL; a group without its task row loads
// with task type -1.
TEST_F(AutomationRecordsTest, TriggerGroupWithoutExpirationOrPendingTargetsStoresNulls)
{
    // Both times are real dates while the expiration flag is false, so the NULLs below can only
    // come from the flag. The task id 9999 has no row.
    CClientTriggerGroupRecord group(2, "nightly", "cfg", 9999, U(AutomationUuid(9999)), 0, false, false,
                                    time_from_string("2030-01-01 00:00:00"),
                                    time_from_string("2030-01-02 00:00:00"));
    InWork([&](CTransactionWork& work) { group.Store(work, kAutomationAdmin, -1); });
    EXPECT_EQ(Committed("SELECT expiration IS NULL, expiration_max_utc IS NULL, unprocessed_targets IS NULL "
                        "FROM tbl_automation_client_trigger_groups"),
              "1|1|1");
    CClientTriggerGroupRecord loaded;
    ASSERT_TRUE(InWork([&](CTransactionWork& work) { return loaded.Load(work, group.uuid); }));
    EXPECT_TRUE(loaded.expiration.is_not_a_date_time());
    EXPECT_TRUE(loaded.unprocessedTargets.empty());
    EXPECT_EQ(loaded.taskType, -1);
}

// A stored time that is no valid date fails the load with the date library's
// range error of the first failing check.
TEST_F(AutomationRecordsTest, InvalidStoredTimesFailTheLoad)
{
    CClientTriggerGroupRecord group(2, "nightly", "cfg", 1, {}, 0, true, true,
                                    time_from_string("2030-01-01 00:00:00"), ptime());
    // The record is stored with a valid time first; the bad one is then written by plain SQL, past
    // any check in the record.
    InWork([&](CTransactionWork& work) { group.Store(work, kAutomationAdmin, -1); });
    // MySQL stores the year 1300, but it lies below 1400, the first year the date library accepts.
    ExecuteStatements(s_db->Cs(), {"UPDATE tbl_automation_client_trigger_groups SET expiration = '1300-05-06 "
                                   "00:00:00'"});
    CClientTriggerGroupRecord loaded;
    try
    {
        InWork([&](CTransactionWork& work) { loaded.Load(work, group.uuid); });
        ADD_FAILURE() << "loaded";
    }
    catch (const std::out_of_range& e)
    {
        // The library's year error derives from std::out_of_range and passes through the mapper
        // operation with its text unchanged.
        EXPECT_STREQ(e.what(), "Year is out of valid range: 1400..9999");
    }
}

TEST_F(AutomationRecordsTest, TriggerRowKindsAreCheckedOnConstruction)
{
    // The constructor with one argument expects a row kind such as 53. The 11 is a target type,
    // and mixing up the two is refused.
    EXPECT_THROW(CClientTriggerRecord(11), std::runtime_error);
    // Static groups (10) map to 51, dynamic groups (70) to 52 and computers (11) to 53.
    for (const auto& [target, kind] : std::vector<std::pair<int, int>>{{10, 51}, {70, 52}, {11, 53}})
        EXPECT_EQ(CClientTriggerRecord(1, 1, {}, target, 1, {}, 1, {}, "").GetObjectType(), kind);
    try
    {
        // Type 40 is none of the three target types, so construction fails before there is
        // anything to store.
        CClientTriggerRecord(1, 1, {}, 40, 1, {}, 1, {}, "");
        ADD_FAILURE() << "made";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "CClientTriggerRecord: The target static object type is not supported.");
    }
}

// A server trigger without a task loads with task type -1 and no owner; a
// removed one is not found at all; the enabled flag is written by its own
// routine.
TEST_F(AutomationRecordsTest, ServerTriggerReadsItsTaskAndEnabledFlag)
{
    // SetUp leaves the server task table empty, so task 7 does not exist and the load has to cope
    // without it.
    CServerTriggerRecord trigger(1, "hourly", "every hour", "cfg", 7, true);
    InWork([&](CTransactionWork& work) { trigger.Store(work, kAutomationAdmin, -1); });
    CServerTriggerRecord loaded;
    ASSERT_TRUE(InWork([&](CTransactionWork& work) { return loaded.Load(work, trigger.uuid); }));
    EXPECT_TRUE(loaded.enabled);
    EXPECT_EQ(loaded.taskType, -1);
    EXPECT_EQ(loaded.taskUserUuid, boost::uuids::uuid{});
    // The stored row has a guard of its own, yet -1 passes: with it the removal goes ahead without
    // a match against the guard read.
    InWork([&](CTransactionWork& work) { trigger.Remove(work, kAutomationAdmin, -1); });
    CServerTriggerRecord removed;
    EXPECT_FALSE(InWork([&](CTransactionWork& work) { return removed.Load(work, trigger.uuid, true); }));
}

// The replication form of a client task keeps name, description and type
// even when its stored configuration does not parse.
TEST(AutomationRecordsDataTest, ClientTaskReplicationDataSurvivesADamagedConfiguration)
{
    // The record is built in memory and goes straight to GetObjectData, so this test needs neither
    // the fixture nor a database.
    const CClientTaskRecord task(4, "scan", "all disks", 0, "\xff\xff\xff", std::string(40, 'f'));
    const auto data =
        std::dynamic_pointer_cast<const Brix::Common::DataDefinition::Replication::ReplicationClientTaskData>(
            task.GetObjectData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->static_object_data().name(), "scan");
    EXPECT_EQ(data->static_object_data().description(), "all disks");
    EXPECT_EQ(data->task_type(), 4);
}

TEST_F(AutomationRecordsTest, LoadAllListsLiveClientTasksWithTheirGuards)
{
    // Both tasks are stored and one is removed in the same work. Client tasks keep their row on
    // removal, so LoadAll has to leave out a row that is still in the table.
    CClientTaskRecord live(4, "live", "", 0, "", std::string(40, 'c'));
    CClientTaskRecord gone(4, "gone", "", 0, "", std::string(40, 'd'));
    InWork(
        [&](CTransactionWork& work)
        {
            live.Store(work, kAutomationAdmin, -1);
            gone.Store(work, kAutomationAdmin, -1);
            gone.Remove(work, kAutomationAdmin, -1);
        });
    std::vector<std::shared_ptr<CClientTaskRecord>> all;
    InWork([&](CTransactionWork& work) { CClientTaskRecord::LoadAll(work, all); });
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name, "live");
    // LoadAll must supply the guard with each record, so that a listed task can be changed without
    // loading it again.
    EXPECT_EQ(all[0]->guard, live.guard);

    // The guard lives in the change log. With that row gone the task is still live but has no
    // guard, and LoadAll must fail and name the task instead of skipping it.
    ExecuteStatements(s_db->Cs(), {"DELETE FROM tbl_static_object_changes WHERE object_uuid = " +
                                   Bytes(boost::uuids::to_string(live.uuid))});
    all.clear();
    try
    {
        InWork([&](CTransactionWork& work) { CClientTaskRecord::LoadAll(work, all); });
        ADD_FAILURE() << "loaded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "LoadAll: CClientTask record is missing guard for task " +
                                             boost::uuids::to_string(live.uuid));
    }
    // This compares statement text and needs no SQL Server. The first FROM has to be the one
    // followed by the table with its dbo schema; comparing positions keeps the column list out of
    // the expectation.
    EXPECT_EQ(
        CClientTaskRecord::LoadAllStatement(DatabaseType::MSSQL).find("FROM dbo.tbl_automation_client_tasks"),
        CClientTaskRecord::LoadAllStatement(DatabaseType::MSSQL).find("FROM "));
}

}  // namespace
}  // namespace Brix::Testing
