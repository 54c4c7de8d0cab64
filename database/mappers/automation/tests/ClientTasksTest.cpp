/*
 * Drives the client task calls of m_mapper against a MySQL database and compares three things:
 * what a call returns, the texts gathered in m_audit, and the rows read back as committed. Tests
 * of refused or failing calls take a Snapshot first and compare it afterwards, so a partial write
 * would show. The version guard handed back by one call is the input of the next, which makes the
 * order of calls matter. A change listener and an environment switch bring about the two outside
 * conditions, a deadlock and a disabled background processor.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "database/mappers/StaticObjectChangeListener.h"
#include "database/mappers/automation/tests/ClientTaskSupport.h"
#include "database/testing/DeadlockBlocker.h"
#include "database/testing/Statements.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "messages/catalogue/TasksTriggers.h"

// Client tasks through the management mapper: their life from creation to
// removal with the audit details, references and the trigger rows that go
// with them; refused users; identical tasks; a deadlock in the middle.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::CVersionConflictException;
using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Fills the type place in the expected audit details: creating the task "Scan" gives
// ICU(4294968407;Scan;#4294968589).
constexpr const char* kScanType = "#4294968589";

/// Makes the work of the first registered change the victim of a real
/// deadlock, once.
class CDeadlockOnFirstChange : public Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener
{
public:
    // Prepares the table the blocker works on before the blocker itself exists, so the listener
    // must be built before the mapper call it is to disturb.
    explicit CDeadlockOnFirstChange(const std::string& connectionString)
    {
        // Row 1 comes from this literal and the loop appends rows 2 to 200, so one INSERT carries
        // all 200.
        std::string rows = "INSERT INTO automation_task_rows VALUES (1, 0)";
        for (int id = 2; id <= 200; ++id)
            rows += ", (" + std::to_string(id) + ", 0)";
        // The order matters: the table may be left from an earlier run, and without the DELETE the
        // INSERT would collide with its primary keys. InnoDB is named because its row locks are
        // what make a deadlock possible.
        ExecuteStatements(connectionString,
                          {"CREATE TABLE IF NOT EXISTS automation_task_rows (id INT PRIMARY KEY, v INT) "
                           "ENGINE=InnoDB",
                           "DELETE FROM automation_task_rows", rows});
        // Built last because the blocker is given the name of a table that has to exist; the
        // optional allows this delay.
        m_blocker.emplace(connectionString, "automation_task_rows");
    }
    // Needs no check for an empty optional: the destructor runs only after the constructor has
    // finished, and that has set m_blocker.
    ~CDeadlockOnFirstChange() override { m_blocker->Finish(); }

    // Called inside the mapper's open transaction, so the connection taken from the work is the
    // one that becomes the victim. The details of the change do not matter here.
    void RegisterChange(CTransactionWork& work, std::int32_t, std::int32_t, const std::string&,
                        const std::string&, std::int32_t, std::int64_t, std::int64_t,
                        const CDatabaseRecord&) override
    {
        // The first attempt brings the count to 1 and is hit. The repeated attempt registers its
        // change as number 2 and passes, so the retry can commit.
        if (++m_seen == 1)
            m_blocker->MakeVictim(work.GetConnection());
    }

private:
    // Counts over all attempts. A rollback does not reset it, otherwise each retry would be made a
    // victim again.
    int m_seen = 0;
    std::optional<CDeadlockBlocker> m_blocker;
};

/// Sets the variable for its lifetime, to the empty text.
class CBackgroundProcessorOff
{
public:
    // The last argument overwrites a value that is already set, so the variable is empty whatever
    // the environment held.
    CBackgroundProcessorOff() { setenv("DISABLE_AUTOMATION_BACKGROUND_PROCESSOR", "", 1); }
    // Leaves the variable unset and does not bring back an earlier value.
    ~CBackgroundProcessorOff() { unsetenv("DISABLE_AUTOMATION_BACKGROUND_PROCESSOR"); }
    // A copy would unset the variable at its own end while the first object still counts on it.
    CBackgroundProcessorOff(const CBackgroundProcessorOff&) = delete;
    CBackgroundProcessorOff& operator=(const CBackgroundProcessorOff&) = delete;
};

class ClientTasksTest : public CClientTaskTest
{
protected:
    // Gives "name|description|removed", such as "Scan|nightly|0". A removed task keeps its row, so
    // this also works after the removal and then ends in 1.
    std::string TaskRow(const std::string& uuid) const
    {
        return Committed(
            "SELECT task_name, task_description, removed FROM tbl_automation_client_tasks WHERE "
            "task_uuid = " +
            Bytes(uuid));
    }
    // The text is put straight behind FROM, so a caller may add a condition, as in
    // "tbl_automation_client_tasks WHERE removed = 1". The count comes back as text.
    static std::string Count(const std::string& table) { return Committed("SELECT COUNT(*) FROM " + table); }
};

// Takes one task through creation, a trigger, a modification and the removal. Each step uses the
// uuid and guard of the step before, so the steps can't be reordered or run alone.
TEST_F(ClientTasksTest, ATaskWithATriggerOnThreeKindsOfTargetLivesAndGoesWithItsTriggers)
{
    Mapper::RepositoryPackage package;
    package.set_package_type(Mapper::RepositoryPackage::SOFTWARE);
    package.set_package_app_id("scanner");
    package.set_package_version("2.1");
    package.set_package_os("linux");
    bool created = false;
    std::string homeGroup;
    // Starts with two empty entries; the size of 1 checked below shows that the call replaces the
    // list and does not append to it.
    Mapper::Identifications identifications(2);
    m_mapper->CreateClientTask(m_audit, kAutomationAdmin, Data("Scan", "nightly"), Scan("/home"), 1, 0,
                               {kAutomationPc1, kAutomationOffice}, {package}, std::nullopt, created,
                               homeGroup, identifications);
    ASSERT_TRUE(created);
    ASSERT_EQ(identifications.size(), 1u);
    const std::string task = identifications[0].uuid().uuid();
    EXPECT_EQ(TaskRow(task), "Scan|nightly|0");
    EXPECT_THAT(m_audit.entries, ElementsAre("0x7100000000004b0 " + task +
                                             " 0x710000000000447 ICU(4294968407;Scan;" + kScanType + ")"));
    // The package names no language. The final 1 shows that this is stored as NULL and not as
    // empty text.
    EXPECT_EQ(
        Committed("SELECT reference_type, package_id, package_version, package_os, package_language IS NULL "
                  "FROM tbl_automation_client_task_repository_references"),
        "3|scanner|2.1|linux|1");

    const std::string group = WriteTrigger(task);
    Mapper::Uuid uuid;
    uuid.set_uuid(task);
    const auto read = m_mapper->GetClientTask(kAutomationReader, uuid);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetData().name(), "Scan");
    EXPECT_EQ(read->GetConfiguration().taskondemandscan().scantargets(0), "/home");
    // The trigger was written after the task was created, yet the guard is still the one from the
    // creation: a trigger does not move its task's guard.
    EXPECT_EQ(read->GetIdentification().versionguard(), identifications[0].versionguard());

    m_audit.entries.clear();
    Identification modified;
    // The reference lists replace the stored ones: Lab takes the place of pc1 and Office, and the
    // empty package list drops the scanner package.
    m_mapper->ModifyClientTask(m_audit, kAutomationAdmin, read->GetIdentification(),
                               Data("Deep scan", "weekly"), Scan("/srv"), std::nullopt, {kAutomationLab}, {},
                               modified);
    EXPECT_GT(modified.versionguard(), identifications[0].versionguard());
    // Name, description and configuration each get an entry, in this order. The first still leads
    // with the old name and ends with the new one (Scan, Deep scan); the other two already use the
    // new name.
    EXPECT_THAT(m_audit.entries,
                ElementsAre("0x7100000000004b0 " + task + " 0x710000000000449 ICU(4294968408;Scan;" +
                                kScanType + ";Deep scan)",
                            "0x7100000000004b0 " + task + " 0x710000000000449 ICU(4294969601;Deep scan;" +
                                kScanType + ";weekly)",
                            "0x7100000000004b0 " + task + " 0x710000000000449 ICU(4294968409;Deep scan;" +
                                kScanType + ")"));
    EXPECT_EQ(Committed("SELECT HEX(so_uuid) FROM tbl_automation_client_task_so_references"),
              Committed("SELECT HEX(" + Bytes(kAutomationLab) + ")"));
    EXPECT_EQ(Count("tbl_automation_client_task_repository_references"), "0");
    // One change for the creation and one for the modification; the trigger adds none to the
    // task's history.
    EXPECT_EQ(m_mapper->GetClientTaskHistory(kAutomationAdmin, task).changes_size(), 2);

    m_audit.entries.clear();
    // The caller opens the entry with empty details and the removal fills them in. That is why
    // exactly one entry is expected afterwards, now with text.
    m_audit.AddLog(0x7100000000004b0, task, 0x71000000000044b, std::string());
    m_mapper->RemoveClientTask(m_audit, kAutomationAdmin, modified);
    EXPECT_EQ(TaskRow(task), "Deep scan|weekly|1");
    EXPECT_THAT(m_audit.entries,
                ElementsAre(HasSubstr("ICU(4294968410;Deep scan;" + std::string(kScanType) + ")")));
    // The task row is merely marked as removed, while its triggers, trigger groups and references
    // are deleted.
    EXPECT_EQ(Count("tbl_automation_client_triggers"), "0");
    EXPECT_EQ(Count("tbl_automation_client_trigger_groups"), "0");
    EXPECT_EQ(Count("tbl_automation_client_task_so_references"), "0");
    // The group's own row is gone by now, so what happened to it is read from the change log.
    EXPECT_EQ(
        Committed("SELECT operation FROM tbl_static_object_changes WHERE object_uuid = " + Bytes(group)),
        "10");
    const auto history = m_mapper->GetClientTaskHistory(kAutomationAdmin, task);
    ASSERT_EQ(history.changes_size(), 3);
    // In protobuf encoding two bytes hold one field key and a one-byte value, so neither a name
    // nor scan targets can be left in the last change.
    EXPECT_EQ(history.changes(2).content().ByteSizeLong(), 2u) << "only the task type is left";
    // The removed task left the access list with its placement.
    EXPECT_THROW(m_mapper->GetClientTask(kAutomationAdmin, uuid), CSecurityException);
    // Unlike the read above, a second removal does not fail on the rights but reports the missing
    // task, so the removal looks for the task first.
    EXPECT_THAT([&] { m_mapper->RemoveClientTask(m_audit, kAutomationAdmin, modified); },
                ThrowsMessage<CVersionConflictException>(
                    "CAutomationManagementMapper: RemoveClientTask: Client task with the specified uuid " +
                    task + " does not exist."));
}

// Tries each writing call as the reader, on a task that has references from a trigger, and
// compares the tables once at the end; a write by any of the four would show.
TEST_F(ClientTasksTest, AUserWithoutTheRightChangesNothing)
{
    const Identification task = CreateTask("Scan", Scan("/home"));
    WriteTrigger(task.uuid().uuid());
    const std::string before = Snapshot();
    m_audit.entries.clear();

    bool created = false;
    std::string homeGroup;
    Mapper::Identifications identifications;
    Identification result;
    EXPECT_THROW(m_mapper->CreateClientTask(m_audit, kAutomationReader, Data("Other"), Scan("/tmp"), 1, 0, {},
                                            {}, std::nullopt, created, homeGroup, identifications),
                 CSecurityException);
    EXPECT_THROW(m_mapper->ModifyClientTask(m_audit, kAutomationReader, task, Data("Renamed"), Scan("/tmp"),
                                            std::nullopt, {}, {}, result),
                 CSecurityException);
    m_audit.AddLog(0x7100000000004b0, task.uuid().uuid(), 0x71000000000044b, std::string());
    EXPECT_THROW(m_mapper->RemoveClientTask(m_audit, kAutomationReader, task), CSecurityException);
    EXPECT_THROW(m_mapper->RemoveMultipleClientTasks(m_audit, kAutomationReader, {task}), CSecurityException);

    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(identifications.empty());
}

// Three refusals share one snapshot: an unknown uuid, another task type and an outdated guard. The
// unknown task needs no guard, because its absence is reported before a guard is compared.
TEST_F(ClientTasksTest, ModificationFailuresLeaveTheTaskAsItWas)
{
    const Identification task = CreateTask("Scan", Scan("/home"));
    const std::string before = Snapshot();
    Identification result;
    Identification missing;
    missing.mutable_uuid()->set_uuid(AutomationUuid(777));
    Configuration otherType;
    otherType.set_tasktype(Configuration::ExportConfiguration);
    Identification stale = task;
    // One below the stored guard is enough to be refused; the guard must match exactly or the
    // change is taken as based on old data.
    stale.set_versionguard(task.versionguard() - 1);

    EXPECT_THAT(
        [&]
        {
            m_mapper->ModifyClientTask(m_audit, kAutomationAdmin, missing, Data("Scan"), Scan("/home"),
                                       std::nullopt, {}, {}, result);
        },
        ThrowsMessage<CVersionConflictException>(
            "CAutomationManagementMapper: ModifyClientTask: Client task with "
            "the specified uuid " +
            AutomationUuid(777) + " does not exist."));
    m_audit.entries.clear();
    EXPECT_THAT(
        [&]
        {
            m_mapper->ModifyClientTask(m_audit, kAutomationAdmin, task, Data("Export"), otherType,
                                       std::nullopt, {}, {}, result);
        },
        ThrowsMessage<std::runtime_error>(
            "CAutomationManagementMapper: ModifyClientTask: Task type can not be "
            "changed. Task uuid:" +
            task.uuid().uuid() + "."));
    // The entries live in m_audit and not in the transaction, so they outlast the failure while
    // the tables stay as they were.
    EXPECT_EQ(m_audit.entries.size(), 2u) << "the rename and the configuration change were opened first";
    EXPECT_THROW(m_mapper->ModifyClientTask(m_audit, kAutomationAdmin, stale, Data("Scan"), Scan("/other"),
                                            std::nullopt, {}, {}, result),
                 CVersionConflictException);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ClientTasksTest, UnchangedContentOpensNoAuditEntryButMovesTheGuard)
{
    const Identification task = CreateTask("Scan", Scan("/home"));
    m_audit.entries.clear();
    Identification result;
    m_mapper->ModifyClientTask(m_audit, kAutomationAdmin, task, Data("Scan"), Scan("/home"), std::nullopt, {},
                               {}, result);
    EXPECT_TRUE(m_audit.entries.empty());
    EXPECT_GT(result.versionguard(), task.versionguard());
    // The guard moved but the history still holds just the creation, so the guard can't be used to
    // count changes of content.
    EXPECT_EQ(m_mapper->GetClientTaskHistory(kAutomationAdmin, task.uuid().uuid()).changes_size(), 1);
}

// A task is identical when name, description and configuration agree within the group searched.
// The first task lies in the admin's home group, so searching there finds it, while another
// description or the Lab group leads to a new task.
TEST_F(ClientTasksTest, SkippingIdenticalTasksLooksInTheGivenGroup)
{
    const Identification first = CreateTask("Scan", Scan("/home"));
    const struct
    {
        std::string description;
        std::optional<std::string> accessGroup;
        bool created;
    } cases[] = {{"", std::nullopt, false}, {"other", std::nullopt, true}, {"", kAutomationLab, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description + "/" + c.accessGroup.value_or("home"));
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails the test.
        bool created = !c.created;
        std::string homeGroup;
        Mapper::Identifications identifications(3);
        m_mapper->CreateClientTask(m_audit, kAutomationAdmin, Data("Scan", c.description), Scan("/home"), 2,
                                   0, {}, {}, c.accessGroup, created, homeGroup, identifications);
        EXPECT_EQ(created, c.created);
        ASSERT_EQ(identifications.size(), 1u);
        EXPECT_EQ(identifications[0].uuid().uuid() == first.uuid().uuid(), !c.created);
        // The home group is reported in each case, also when nothing is created or when another
        // access group was given.
        EXPECT_EQ(homeGroup, kAutomationAll);
    }
}

TEST_F(ClientTasksTest, ADeadlockedCreationIsRepeatedAndReportsOnlyTheCommittedTask)
{
    // Shared ownership lets the listener stay registered with m_changes while the test holds it
    // too.
    auto deadlock = std::make_shared<CDeadlockOnFirstChange>(s_db->Cs());
    m_changes->AddListener(deadlock);
    bool created = false;
    std::string homeGroup;
    // Stale entries from the caller go too.
    Mapper::Identifications identifications(2);
    testing::internal::CaptureStdout();
    m_mapper->CreateClientTask(m_audit, kAutomationAdmin, Data("Scan"), Scan("/home"), 1, 0, {}, {},
                               std::nullopt, created, homeGroup, identifications);
    // Proves that the deadlock took place. Without this check the test would also pass if the
    // first attempt had simply succeeded.
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Retrying deadlocked transaction ..."));
    EXPECT_TRUE(created);
    ASSERT_EQ(identifications.size(), 1u);
    // The query has no condition, so a row left by the rolled-back attempt would appear beside the
    // reported uuid and break the comparison.
    EXPECT_EQ(Committed("SELECT LOWER(HEX(task_uuid)) FROM tbl_automation_client_tasks"),
              Committed("SELECT LOWER(HEX(" + Bytes(identifications[0].uuid().uuid()) + "))"));
    EXPECT_EQ(
        m_mapper->GetClientTaskHistory(kAutomationAdmin, identifications[0].uuid().uuid()).changes_size(), 1);
}

TEST_F(ClientTasksTest, RemovingSeveralTasksIsOneTransaction)
{
    const Identification first = CreateTask("One", Scan("/1"));
    const Identification second = CreateTask("Two", Scan("/2"));
    Identification unknown;
    unknown.mutable_uuid()->set_uuid(AutomationUuid(778));
    const std::string before = Snapshot();
    // The unknown task stands between two that can be removed, so the unchanged snapshot shows
    // that a failure in the middle undoes the whole list.
    EXPECT_THROW(m_mapper->RemoveMultipleClientTasks(m_audit, kAutomationAdmin, {first, unknown, second}),
                 CVersionConflictException);
    EXPECT_EQ(Snapshot(), before);

    m_audit.entries.clear();
    // No entry is opened beforehand, in contrast to the single removal: this call adds one entry
    // per task itself, in the order of the list.
    m_mapper->RemoveMultipleClientTasks(m_audit, kAutomationAdmin, {first, second});
    EXPECT_EQ(Count("tbl_automation_client_tasks WHERE removed = 1"), "2");
    EXPECT_THAT(m_audit.entries, ElementsAre(HasSubstr("0x71000000000044b ICU(4294968410;One;"),
                                             HasSubstr("0x71000000000044b ICU(4294968410;Two;")));
}

TEST_F(ClientTasksTest, PendingTargetsBlockTheRemovalUnlessTheBackgroundProcessorIsOff)
{
    const Identification task = CreateTask("Scan", Scan("/home"));
    const std::string group = WriteTrigger(task.uuid().uuid());
    // Written directly into the row, since the trigger's targets were applied at once and nothing
    // is pending. Text that is no real difference is enough to block the removal.
    ExecuteStatements(s_db->Cs(),
                      {"UPDATE tbl_automation_client_trigger_groups SET unprocessed_targets = 'x'"});
    Identification current = task;
    // The removal further down succeeds with -1, so this value is not held against the stored
    // guard.
    current.set_versionguard(-1);
    // Clears a value inherited from the environment, which would switch the processor off and let
    // the first removal pass.
    unsetenv("DISABLE_AUTOMATION_BACKGROUND_PROCESSOR");
    m_audit.AddLog(0x7100000000004b0, task.uuid().uuid(), 0x71000000000044b, std::string());
    EXPECT_THAT(
        [&] { m_mapper->RemoveClientTask(m_audit, kAutomationAdmin, current); },
        ThrowsMessage<Brix::Common::Module::CLocalizedException>(
            "CAutomationManagementMapper: RemoveClientTask: Previously set targets are still being processed "
            "for triggerGroup [UUID=" +
            group + "]."));
    EXPECT_EQ(TaskRow(task.uuid().uuid()), "Scan||0");

    {
        // Set, even to nothing, switches the background processor off.
        const CBackgroundProcessorOff off;
        m_mapper->RemoveClientTask(m_audit, kAutomationAdmin, current);
    }
    EXPECT_EQ(TaskRow(task.uuid().uuid()), "Scan||1");
    EXPECT_EQ(Count("tbl_automation_client_trigger_groups"), "0");
}

TEST_F(ClientTasksTest, ExpiredBackgroundTasksAreTheOldestUnusedOnes)
{
    std::vector<std::string> tasks;
    for (const char* name : {"a", "b", "c"})
    {
        bool created = false;
        std::string homeGroup;
        Mapper::Identifications identifications;
        m_mapper->CreateClientTask(m_audit, kAutomationAdmin, Data(name), Scan(name), 1, 1, {}, {},
                                   std::nullopt, created, homeGroup, identifications);
        tasks.push_back(identifications.at(0).uuid().uuid());
    }
    CreateTask("by a user", Scan("u"));
    WriteTrigger(tasks[0]);
    // Their last changes a day apart, the last made first.
    std::vector<std::string> ages;
    // The dates run backwards: a gets day 3, b day 2 and c day 1, so the order by age is the
    // reverse of the order of creation.
    for (std::size_t i = 0; i < tasks.size(); ++i)
        ages.push_back("UPDATE tbl_static_object_changes SET transaction_timestamp = '2020-01-0" +
                       std::to_string(3 - i) + " 00:00:00' WHERE object_uuid = " + Bytes(tasks[i]));
    ExecuteStatements(s_db->Cs(), ages);
    // Expected are c and then b, the oldest first. The task a has a trigger, and the one made
    // through CreateTask is no background task, so neither is returned.
    const auto expired = m_mapper->GetExpiredBackgroundClientTasks(2, 1);
    ASSERT_EQ(expired.size(), 2u);
    EXPECT_EQ(expired[0].uuid().uuid(), tasks[2]);
    EXPECT_EQ(expired[1].uuid().uuid(), tasks[1]);
}

}  // namespace
}  // namespace Brix::Testing
