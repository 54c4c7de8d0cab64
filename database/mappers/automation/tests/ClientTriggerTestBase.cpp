/*
 * Prepares client tasks and trigger groups for the trigger tests and reads back what was
 * committed. StoreTask comes first: it writes a task, places it and restarts the mappers, and
 * CreateTrigger needs the uuid it returns. The identification from CreateTrigger then goes to
 * Fresh, TriggerGroupId and RowTargets, which ask the database rather than the mapper. Audit
 * entries collect in the shared m_audit, and DeadlockAtChange hooks into the shared change log
 * m_changes.
 */
#include "database/mappers/automation/tests/ClientTriggerTestBase.h"

#include <boost/uuid/uuid_io.hpp>
#include <cstdlib>

#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/MapperOperation.h"
#include "database/testing/Statements.h"

namespace Brix::Testing
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CClientTaskRecord;
using Brix::Database::Common::DAL::OdbcOtl::Server::MapperConnection;
using Brix::Database::Common::DAL::OdbcOtl::Server::RunMapperOperation;

namespace
{
const char* const kVariable = "DISABLE_AUTOMATION_BACKGROUND_PROCESSOR";
}

// The old value is copied into a string before the variable is written, since setenv and unsetenv
// may invalidate the pointer that getenv returned.
CBackgroundProcessorSwitch::CBackgroundProcessorSwitch(std::optional<std::string> value)
{
    if (const char* previous = std::getenv(kVariable))
        m_previous = previous;
    if (value)
        setenv(kVariable, value->c_str(), 1);
    else
        unsetenv(kVariable);
}

// Without a saved value the variable did not exist before, so it is removed rather than set.
// Nested switches must end in reverse order, as scopes do, or an inner value would be left behind.
CBackgroundProcessorSwitch::~CBackgroundProcessorSwitch()
{
    if (m_previous)
        setenv(kVariable, m_previous->c_str(), 1);
    else
        unsetenv(kVariable);
}

std::string CClientTriggerTest::StoreTask(const std::string& name)
{
    Brix::Common::DataDefinition::Task::ClientTaskConfiguration configuration;
    configuration.set_tasktype(
        static_cast<Brix::Common::DataDefinition::Task::ClientTaskConfiguration::Type>(kTaskType));
    // The hash is computed over the same serialized bytes that are stored, so the two agree.
    CClientTaskRecord task(kTaskType, name, "", 0, configuration.SerializeAsString(),
                           Mapper::ComputeConfigurationHash(configuration.SerializeAsString()));
    RunMapperOperation(MapperConnection{DatabaseType::MySQL, s_db->Pool(), m_changes.get()}, "test", nullptr,
                       [&](CTransactionWork& work) { task.Store(work, kAutomationAdmin, -1); });
    const std::string uuid = boost::uuids::to_string(task.uuid);
    // The placement is written by hand, after the work above has ended. A task with id 12 gives
    // the row (12, its uuid, 50, 7, 1, the uuid of kAutomationAll).
    ExecuteStatements(s_db->Cs(), {"INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, "
                                   "object_subtype, group_id, group_uuid) VALUES (" +
                                   std::to_string(task.id) + ", " + Bytes(uuid) + ", 50, " +
                                   std::to_string(kTaskType) + ", 1, " + Bytes(kAutomationAll) + ")"});
    // This has to follow the placement: mappers restarted earlier would not see the rights that
    // come from it.
    Restart();
    return uuid;
}

CClientTriggerTest::Identification CClientTriggerTest::CreateTrigger(const std::string& task,
                                                                     const std::string& description,
                                                                     std::int32_t triggerType)
{
    // The entry must be open before the call, because the mapper adds its detail to an existing
    // one. The two flags and the empty time below mean a group without expiration.
    OpenEntry();
    Identification group;
    std::int32_t taskId = 0;
    std::int32_t groupId = 0;
    m_mapper->CreateClientTriggerGroup(m_audit, kAutomationAdmin, MakeUuid(task), description,
                                       Configuration(triggerType), false, false, {}, group, taskId, groupId);
    return group;
}

std::int32_t CClientTriggerTest::TriggerGroupId(const Identification& group)
{
    return std::stoi(
        Committed("SELECT trigger_group_id FROM tbl_automation_client_trigger_groups WHERE "
                  "trigger_group_uuid = " +
                  Bytes(group.uuid().uuid())));
}

// The guard is the transaction_id of the object's change row, so a copy taken before a registered
// change is out of date. Call this right before each operation that checks the guard. It works
// after a removal too, because the change row stays.
CClientTriggerTest::Identification CClientTriggerTest::Fresh(const Identification& group)
{
    Identification fresh = group;
    fresh.set_versionguard(
        std::stoll(Committed("SELECT transaction_id FROM tbl_static_object_changes WHERE "
                             "object_uuid = " +
                             Bytes(group.uuid().uuid()))));
    return fresh;
}

CClientTriggerTest::Uuid CClientTriggerTest::MakeUuid(const std::string& text)
{
    Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

CClientTriggerTest::TriggerConfiguration CClientTriggerTest::Configuration(std::int32_t triggerType,
                                                                           std::uint64_t createdAt)
{
    TriggerConfiguration configuration;
    configuration.set_triggertype(static_cast<TriggerConfiguration::Type>(triggerType));
    // A zero leaves the field unset, so Configuration(1) serializes like the configuration of a
    // group made with type 1, while Configuration(1, 77) differs from it.
    if (createdAt != 0)
        configuration.set_createdat(createdAt);
    return configuration;
}

void CClientTriggerTest::OpenEntry()
{
    m_audit.AddLog(kTriggerDomain, "", 1, "");
}

// HEX gives 32 digits without dashes. Each INSERT with length 0 adds a dash and replaces nothing,
// and the positions 9, 14, 19 and 24 count the dashes already added, which yields the 8-4-4-4-12
// form.
std::string CClientTriggerTest::RowTargets(const Identification& group)
{
    return Committed(
        "SELECT GROUP_CONCAT(LOWER(INSERT(INSERT(INSERT(INSERT(HEX(target_uuid), 9, 0, '-'), 14, 0, '-'), "
        "19, 0, '-'), 24, 0, '-')) ORDER BY HEX(target_uuid) SEPARATOR ',') FROM "
        "tbl_automation_client_triggers WHERE "
        "trigger_group_uuid = " +
        Bytes(group.uuid().uuid()));
}

std::unique_ptr<CDeadlockBlocker> CClientTriggerTest::DeadlockAtChange(int nth)
{
    // The old rows are deleted first, so that a second use does not collide with the primary keys
    // 1 to 5000.
    ExecuteStatements(s_db->Cs(),
                      {"CREATE TABLE IF NOT EXISTS automation_deadlock_rows (id INT PRIMARY KEY, v "
                       "INT) ENGINE=InnoDB",
                       "DELETE FROM automation_deadlock_rows",
                       "INSERT INTO automation_deadlock_rows SELECT seq, 0 FROM seq_1_to_5000"});
    auto blocker = std::make_unique<CDeadlockBlocker>(s_db->Cs(), "automation_deadlock_rows");
    auto changes = std::make_shared<int>(0);
    // The listener holds a bare pointer, so the returned blocker must outlive the changes recorded
    // after this. The counter is not reset when a transaction is retried: with nth 2 the first
    // attempt is hit at change 2, and the retry counts on from 3 and passes.
    m_changes->AddListener(std::make_shared<CChangeProbe>(
        [victim = blocker.get(), changes, nth](CChangeProbe::Work& work)
        {
            if (++*changes == nth)
                victim->MakeVictim(work.GetConnection());
        }));
    return blocker;
}

}  // namespace Brix::Testing
