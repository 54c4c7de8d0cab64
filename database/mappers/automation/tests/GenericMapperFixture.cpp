/*
 * Adds the generic automation mapper to the automation fixture and writes the server tasks and
 * triggers its tests work on. SetUp empties the server-side tables before the mapper is built over
 * the fixture's pool, hierarchy and change log. A test stores a task first and then its triggers,
 * since the relation row needs the task's id and uuid. Records are written in works that commit
 * before the helper returns, so the mapper can read them at once.
 */
#include "database/mappers/automation/tests/GenericMapperFixture.h"

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/testing/Statements.h"

namespace Brix::Testing
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

void CGenericMapperTest::SetUp()
{
    CAutomationMapperTest::SetUp();
    std::vector<std::string> statements;
    for (const char* table :
         {"tbl_key_value_pairs", "tbl_automation_server_task_metadata",
          "tbl_automation_server_trigger_metadata", "tbl_automation_server_task_trigger_relations",
          "tbl_automation_server_task_so_references", "tbl_automation_server_trigger_so_references",
          "tbl_automation_client_task_so_references", "tbl_automation_server_task_repository_references",
          "tbl_automation_server_trigger_repository_references",
          "tbl_automation_client_task_repository_references",
          "tbl_automation_client_trigger_group_plan_targets", "tbl_automation_server_trigger_states",
          "tbl_automation_notification_redirect_links"})
        statements.push_back(std::string("DELETE FROM ") + table);
    Execute(statements);
    // The mapper gets the hierarchy twice, as the smart pointer and as a bare one, and the change
    // log as a bare pointer, so both must be in place before this and outlive it.
    m_generic = std::make_shared<Generic>(DatabaseType::MySQL, s_db->Pool(), m_hierarchy, m_changes.get(),
                                          m_hierarchy.get());
}

// Use this instead of Restart when the test goes on with m_generic, which would otherwise still
// work on the hierarchy from before. The tables keep their rows.
void CGenericMapperTest::RestartWithGeneric()
{
    Restart();
    m_generic = std::make_shared<Generic>(DatabaseType::MySQL, s_db->Pool(), m_hierarchy, m_changes.get(),
                                          m_hierarchy.get());
}

CGenericMapperTest::ServerTask CGenericMapperTest::StoreServerTask(int taskType,
                                                                   const std::string& configuration)
{
    // The string generator throws on text that is not a uuid.
    ServerTask task(taskType, "task", "a server task", configuration, 1,
                    boost::uuids::string_generator()(kAutomationAdmin));
    InWork([&](Work& work) { task.Store(work, kAutomationAdmin, -1); });
    return task;
}

// The task must be stored already: its type goes into the trigger, and its id and uuid go into the
// relation.
CGenericMapperTest::ServerTrigger CGenericMapperTest::StoreServerTrigger(const ServerTask& task,
                                                                         int triggerType)
{
    ServerTrigger trigger(triggerType, "trigger", "a server trigger", "", task.taskType, true);
    InWork([&](Work& work) { trigger.Store(work, kAutomationAdmin, -1); });
    // Without a column list the values must follow the table's own order. Task 5 and trigger 9
    // give (5, task uuid, 9, trigger uuid). The row is written after the trigger's work has
    // committed, outside of it.
    Execute({"INSERT INTO tbl_automation_server_task_trigger_relations VALUES (" + std::to_string(task.id) +
             ", " + Bytes(Text(task)) + ", " + std::to_string(trigger.id) + ", " + Bytes(Text(trigger)) +
             ")"});
    return trigger;
}

std::string CGenericMapperTest::Text(const Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord& record)
{
    return boost::uuids::to_string(record.uuid);
}

// Runs on a connection of its own, so it is not part of a work opened by InWork.
void CGenericMapperTest::Execute(const std::vector<std::string>& statements)
{
    ExecuteStatements(s_db->Cs(), statements);
}

Brix::Common::DataDefinition::Common::Uuid CGenericMapperTest::UuidOf(const std::string& text)
{
    Brix::Common::DataDefinition::Common::Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

// Returns protobuf bytes, not readable text, in the form StoreServerTask takes as its
// configuration.
std::string CGenericMapperTest::ServerTaskConfigurationOf(
    Brix::Common::DataDefinition::Task::ServerTaskConfiguration::Type type)
{
    Brix::Common::DataDefinition::Task::ServerTaskConfiguration configuration;
    configuration.set_tasktype(type);
    return configuration.SerializeAsString();
}

}  // namespace Brix::Testing
