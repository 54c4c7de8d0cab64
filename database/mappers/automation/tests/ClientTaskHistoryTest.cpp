/*
 * Drives the client task mapper against a MySQL test database and checks the change events it
 * keeps and the data it hands to replication. Tasks are mostly created, modified and removed
 * through m_mapper, and the results are then read back through GetClientTaskHistory or the two
 * replication loads. Where the mapper cannot produce a state, a test writes it with a record or
 * plain SQL and commits before reading. The replication loads run inside a work that the test
 * opens itself.
 */
#include <gmock/gmock.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <string>
#include <vector>

#include "DataDefinition/Replication/replicationstaticobject_automation.pb.h"
#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "database/mappers/AuditEventDetails.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/tests/ClientTaskSupport.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "database/testing/Statements.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"
#include "kernel/module/SecurityException.h"

// The change history of client tasks, kept beside the audit entries, and the
// two lookups through which the replication cache reads client tasks and
// their per-target triggers.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CClientTaskRecord;
using testing::ThrowsMessage;

/// Records the change ids handed to the entries.
class CChangeIdAuditLog : public CRecordingAuditLog
{
public:
    // Last is called before anything is recorded. The bytes are then copied in order into a uuid,
    // so changeIds holds the same dashed text that the history returns in changeuuid and the two
    // can be compared directly.
    void AddChangeIdToLastLog(const UuidBytes& id) override
    {
        Last("AddChangeIdToLastLog");
        boost::uuids::uuid uuid{};
        std::copy(id.begin(), id.end(), uuid.begin());
        changeIds.push_back(boost::uuids::to_string(uuid));
    }
    // One entry for each call, in call order, so an index here matches the index of the change in
    // the history.
    std::vector<std::string> changeIds;
};

// Adds nothing to the base fixture; the separate name gives these tests a suite of their own.
class ClientTaskHistoryTest : public CClientTaskTest
{
};

TEST_F(ClientTaskHistoryTest, EachConfigurationChangeAppendsOneEventUnderTheAuditEntrysChangeId)
{
    CChangeIdAuditLog audit;
    bool created = false;
    std::string homeGroup;
    Mapper::Identifications identifications;
    m_mapper->CreateClientTask(audit, kAutomationAdmin, Data("Scan"), Scan("/home"), 1, 0, {}, {},
                               std::nullopt, created, homeGroup, identifications);
    const std::string task = identifications.at(0).uuid().uuid();
    Identification result;
    // Same configuration, new name. The result replaces the identification from creation and is
    // passed to the next change, since an identification carries a version guard.
    m_mapper->ModifyClientTask(audit, kAutomationAdmin, identifications[0], Data("Renamed"), Scan("/home"),
                               std::nullopt, {}, {}, result);
    // Changes both the target and the cleaning flag, so this call does append an event.
    m_mapper->ModifyClientTask(audit, kAutomationAdmin, result, Data("Renamed"), Scan("/srv", false),
                               std::nullopt, {}, {}, result);

    // Three mapper calls lead to two events: creation with /home and the change to /srv. The
    // reader, not the administrator who made the changes, asks for them.
    const auto history = m_mapper->GetClientTaskHistory(kAutomationReader, task);
    ASSERT_EQ(history.changes_size(), 2) << "a rename alone records no event";
    ASSERT_EQ(audit.changeIds.size(), 2u);
    EXPECT_EQ(history.changes(0).changeuuid().uuid(), audit.changeIds[0]);
    EXPECT_EQ(history.changes(1).changeuuid().uuid(), audit.changeIds[1]);
    // Comparing the serialized messages covers the whole configuration, including the cleaning
    // flag, and not just the scan target.
    EXPECT_EQ(history.changes(0).content().SerializeAsString(), Scan("/home").SerializeAsString());
    EXPECT_EQ(history.changes(1).content().SerializeAsString(), Scan("/srv", false).SerializeAsString());
    EXPECT_GE(history.changes(1).occurred().year(), 2024);
    // Index 14 is the first digit of the third group: eight digits, a dash, four digits and a dash
    // come before it. In a uuid that digit is the version.
    EXPECT_EQ(audit.changeIds[0][14], '4') << "a version 4 uuid";
}

TEST_F(ClientTaskHistoryTest, ATaskWithoutHistoryStartsItWithItsStoredConfiguration)
{
    // A task stored before histories were kept.
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "old task", m_changes.get(), nullptr);
        const std::string old = Scan("/old").SerializeAsString();
        // Storing the record directly bypasses CreateClientTask, which would have started a
        // history.
        CClientTaskRecord record(Configuration::OnDemandScan, "Old", "", 0, old,
                                 Mapper::ComputeConfigurationHash(old));
        record.Store(work, kAutomationAdmin, -1);
        // The commit must come before ExecuteStatements, which gets the connection string and not
        // this work, so that it finds the new rows.
        work.Commit();
        ExecuteStatements(s_db->Cs(),
                          {"UPDATE tbl_static_object_changes SET operation = 2 WHERE object_type = 50"});
    }
    // Turns the 32 hex digits into dashed lower-case text. The positions 9, 14, 19 and 24 already
    // count the dashes put in by the inner calls, so the order of nesting matters. The query has
    // no filter and relies on this being the only task.
    const std::string task = Committed(
        "SELECT LOWER(INSERT(INSERT(INSERT(INSERT(HEX(task_uuid), 9, 0, '-'), 14, 0, '-'), 19, 0, '-'), "
        "24, 0, '-')) FROM tbl_automation_client_tasks");
    // A task with no history yet is reported as missing access, even to the administrator.
    EXPECT_THAT([&] { m_mapper->GetClientTaskHistory(kAutomationAdmin, task); },
                ThrowsMessage<CSecurityException>("No access to client task history [Uuid=" + task + "]"));

    Identification identification;
    identification.mutable_uuid()->set_uuid(task);
    // The test has not read the task's current guard; the modification goes through with -1.
    identification.set_versionguard(-1);
    Identification result;
    // This one change yields two events: first the configuration found in the row, /old, and then
    // the new one, /new.
    m_mapper->ModifyClientTask(m_audit, kAutomationAdmin, identification, Data("Old"), Scan("/new"),
                               std::nullopt, {}, {}, result);
    const auto history = m_mapper->GetClientTaskHistory(kAutomationAdmin, task);
    ASSERT_EQ(history.changes_size(), 2);
    // No audited change produced the starting event, so it has the nil uuid. It shares its time
    // with the change that caused it to be written.
    EXPECT_EQ(history.changes(0).changeuuid().uuid(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(history.changes(0).content().taskondemandscan().scantargets(0), "/old");
    EXPECT_EQ(history.changes(1).content().taskondemandscan().scantargets(0), "/new");
    EXPECT_EQ(history.changes(0).occurred().SerializeAsString(),
              history.changes(1).occurred().SerializeAsString());
}

TEST_F(ClientTaskHistoryTest, TheHistoryOfARemovedTaskIsReadOnTheDomainAndKeepsItsRemovalTime)
{
    const Identification task = CreateTask("Scan", Scan("/home"));
    m_audit.AddLog(0x7100000000004b0, task.uuid().uuid(), 0x71000000000044b, std::string());
    m_mapper->RemoveClientTask(m_audit, kAutomationAdmin, task);
    // Creation gives the first event and the removal the second, and the reader can still fetch
    // both afterwards.
    EXPECT_EQ(m_mapper->GetClientTaskHistory(kAutomationReader, task.uuid().uuid()).changes_size(), 2);
    EXPECT_EQ(Committed("SELECT removal_time IS NOT NULL FROM tbl_audit_event_details"), "1");
    // Removal does not open the history to everyone: a user without access is still refused.
    EXPECT_THROW(m_mapper->GetClientTaskHistory(AutomationUuid(4040), task.uuid().uuid()),
                 CSecurityException);
}

TEST_F(ClientTaskHistoryTest, FieldsTheConsoleMustNotSeeAreLeftOutOfTheHistoryItGets)
{
    // The task itself stays a scan. Only its stored history is swapped below for one with an
    // upload event, which has both a field to be shown and one to be held back.
    const Identification task = CreateTask("Upload", Scan("/home"));
    Configuration upload;
    upload.set_tasktype(Configuration::UploadFileByHash);
    upload.mutable_taskuploadfilebyhash()->set_upload_to("share");
    upload.mutable_taskuploadfilebyhash()->set_user_defined_password("secret");
    Brix::Database::Common::DAL::OdbcOtl::Server::CAuditEventDetails::AuditHistories stored;
    auto* event = stored.mutable_clienttaskchanges()->add_changes();
    event->mutable_changeuuid()->set_uuid(AutomationUuid(5555));
    *event->mutable_content() = upload;
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "history", m_changes.get(), nullptr);
        // Replaces the history that creation wrote, which is why a single change is expected
        // below. The commit makes it visible to the mapper's own reads.
        Brix::Database::Common::DAL::OdbcOtl::Server::CAuditEventDetails::Update(work, task.uuid().uuid(),
                                                                                 stored, std::nullopt);
        work.Commit();
    }

    const auto history = m_mapper->GetClientTaskHistory(kAutomationAdmin, task.uuid().uuid());
    ASSERT_EQ(history.changes_size(), 1);
    EXPECT_EQ(history.changes(0).content().taskuploadfilebyhash().upload_to(), "share");
    // Checks for presence, so the field has to be absent and not merely empty.
    EXPECT_FALSE(history.changes(0).content().taskuploadfilebyhash().has_user_defined_password());

    // Reads the stored history without going through the mapper. The password is still there,
    // which shows that it is dropped from the answer and not from the row.
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "history", m_changes.get(), nullptr);
    const auto kept =
        Brix::Database::Common::DAL::OdbcOtl::Server::CAuditEventDetails::Get(work, task.uuid().uuid());
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->clienttaskchanges().changes(0).content().taskuploadfilebyhash().user_defined_password(),
              "secret");
}

TEST_F(ClientTaskHistoryTest, ReplicationListsEveryPerTargetTriggerWithItsRemovedState)
{
    const Identification task = CreateTask("Scan", Scan("/home"));
    WriteTrigger(task.uuid().uuid());
    // The three triggers get different states: the computer's has removed = 1, the static group's
    // has 2 and the dynamic group's is left as written. Only 1 is reported as removed, so the
    // column must not be treated as a plain zero or non-zero flag.
    ExecuteStatements(
        s_db->Cs(),
        {"UPDATE tbl_automation_client_triggers SET removed = 1 WHERE target_uuid = " + Bytes(kAutomationPc1),
         "UPDATE tbl_automation_client_triggers SET removed = 2 WHERE target_uuid = " +
             Bytes(kAutomationOffice)});
    std::map<std::string, bool> removedByTarget;
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "replication", nullptr, nullptr);
    Brix::Common::DataDefinition::StaticObject::StaticObjectStatus status;
    m_mapper->LoadAllClientTriggersForReplication(
        [&](const boost::uuids::uuid&,
            const Brix::Common::DataDefinition::StaticObject::StaticObjectStatus& state,
            const std::shared_ptr<const google::protobuf::Message>& message)
        {
            // A cast to a reference throws std::bad_cast on any other message type, so a wrong
            // type cannot pass unnoticed.
            const auto& data =
                dynamic_cast<const Brix::Common::DataDefinition::Replication::ReplicationClientTriggerData&>(
                    *message);
            EXPECT_EQ(data.trigger_relation().taskuuid().uuid(), task.uuid().uuid());
            // WriteTrigger uses the ASAP type; the value 4 must arrive both in the data itself and
            // in the configuration inside it.
            EXPECT_EQ(data.trigger_type(), 4);
            EXPECT_EQ(data.trigger_configuration().triggertype(), 4);
            removedByTarget[data.trigger_relation().targetuuid().uuid()] = state.is_removed();
        },
        work, status);
    work.Commit();
    // Comparing the whole map also proves that no target is missing and none is extra.
    EXPECT_EQ(removedByTarget,
              (std::map<std::string, bool>{
                  {kAutomationPc1, true}, {kAutomationOffice, false}, {kAutomationWindows, false}}));
}

TEST_F(ClientTaskHistoryTest, ReplicationLoadsALiveTaskAndReportsARemovedOneAsNotFound)
{
    const Identification task = CreateTask("Scan", Scan("/home"));
    Brix::Common::Replication::CReplicationStaticObjectChange change;
    change.object_uuid = boost::uuids::string_generator()(task.uuid().uuid());
    {
        // This work ends with the block, before the task is removed. The second work is opened
        // only after the removal and so reads the later state.
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "replication", nullptr, nullptr);
        const auto data = std::dynamic_pointer_cast<
            const Brix::Common::DataDefinition::Replication::ReplicationClientTaskData>(
            m_mapper->LoadClientTaskReplicationData(work, change));
        // The pointer cast gives null for another message type, so the test has to stop here
        // before the fields are read.
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->static_object_data().name(), "Scan");
        EXPECT_EQ(data->task_type(), Configuration::OnDemandScan);
        EXPECT_EQ(data->task_configuration().taskondemandscan().scantargets(0), "/home");
        work.Commit();
    }
    m_audit.AddLog(0x7100000000004b0, task.uuid().uuid(), 0x71000000000044b, std::string());
    m_mapper->RemoveClientTask(m_audit, kAutomationAdmin, task);
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "replication", nullptr, nullptr);
    const std::string& uuid = task.uuid().uuid();
    // The same change object is used again, so only the task's state differs. The uuid appears
    // twice in the text: once in the outer message and once in the reason inside the brackets.
    EXPECT_THAT([&] { m_mapper->LoadClientTaskReplicationData(work, change); },
                ThrowsMessage<Brix::Common::Database::CReplicationNotFoundException>(
                    "Object " + uuid + " was not found (LoadClientTask: Client task with uuid " + uuid +
                    " does not exist.)"));
}

}  // namespace
}  // namespace Brix::Testing
