/*
 * Prepares the database and builds the small messages that the server task tests start from.
 * Set-up runs the base fixture, then one list of SQL statements, then the initialisation of the
 * access rights. The builders only fill messages in memory, whereas the two creating methods write
 * through the mapper as the admin and so rely on the rights stored in set-up. The snapshot reads
 * committed rows back as one text, so that a test can compare the tables before and after a
 * refused call.
 */
#include "database/mappers/automation/tests/ServerTaskSupport.h"

#include <vector>

#include "database/testing/Statements.h"
#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Testing
{

namespace
{
// The admin's permission set of the fixture's seed.
constexpr int kAdminSet = 20;
}  // namespace

void CServerTaskTest::SetUp()
{
    CClientTaskTest::SetUp();
    std::vector<std::string> statements;
    for (const char* table :
         {"tbl_automation_server_task_metadata", "tbl_automation_server_trigger_metadata",
          "tbl_automation_server_task_trigger_relations", "tbl_automation_server_task_so_references",
          "tbl_automation_server_trigger_so_references", "tbl_automation_server_task_repository_references",
          "tbl_automation_server_trigger_repository_references", "tbl_automation_server_trigger_states",
          "tbl_automation_server_trigger_states_cardinalities"})
        statements.push_back(std::string("DELETE FROM ") + table);
    // The console users as the security store keeps them: with their
    // change-log rows, so that their records load.
    for (const auto& [uuid, id] : std::vector<std::pair<std::string, int>>{
             {kAutomationAdmin, 9101}, {kAutomationReader, 9102}, {kAutomationSystemUser, 9107}})
        AddStaticObjectRows(statements, uuid, id, 20, kAutomationSeedGuard);
    // The admin reads, uses and writes server tasks, server triggers and
    // notifications; the reader has no right on them.
    std::string rights =
        "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, use_access, "
        "write_access) VALUES ";
    const char* accessTypes[] = {
        "00000000-0000-0000-7004-000000000017", "00000000-0000-0000-7004-000000000037",
        "00000000-0000-0000-7004-000000001005", "00000000-0000-0000-7004-000000001007",
        "00000000-0000-0000-7004-000000003005", "00000000-0000-0000-7004-000000003007"};
    // Each access type adds one tuple to a single INSERT, with 20 as the competence and 1 for each
    // of the three rights. The comma test compares pointers, not texts: the first element goes
    // without a comma, so a literal listed twice could share its address and break the statement.
    for (const char* accessType : accessTypes)
        rights += std::string(accessType == accessTypes[0] ? "" : ", ") + "(" + std::to_string(kAdminSet) +
                  ", " + Bytes(accessType) + ", 1, 1, 1)";
    statements.push_back(rights);
    ExecuteStatements(s_db->Cs(), statements);
    // Comes after the statements, so that the rights rows are in the database when the access
    // control list is built.
    m_security->InitializeAcl();
}

CServerTaskTest::TaskDefinition CServerTaskTest::ReportTask(const std::string& name,
                                                            const std::string& description)
{
    TaskDefinition definition;
    definition.data.set_name(name);
    definition.data.set_description(description);
    definition.configuration.set_tasktype(TaskConfiguration::GENERATE_REPORT);
    definition.configuration.mutable_generatereport()->add_reporttemplateuuids()->set_uuid(
        AutomationUuid(900));
    // The metadata is filled by hand and not derived from the configuration: the report name has
    // no link to the template uuid above.
    definition.metadata.reportNames = {"Weekly"};
    definition.metadata.mailRecipients = {"ops@example.org"};
    return definition;
}

// The cron text goes into both the configuration and the metadata. The mapper gets the two
// separately, so a test that changes the schedule has to pass both parts on.
CServerTaskTest::TriggerDefinition CServerTaskTest::Scheduler(const std::string& cron)
{
    TriggerDefinition definition;
    definition.configuration.set_triggertype(TriggerConfiguration::SCHEDULER);
    auto* event = definition.configuration.mutable_schedulertriggercfg()->mutable_timeevent();
    event->set_timespecification(cron);
    event->set_utclocal(true);
    definition.metadata.description = "every morning";
    definition.metadata.timeSpecification = cron;
    return definition;
}

// Returns a bare configuration, as CreateNotification passes it. A test that needs a whole
// definition assigns it to the definition's configuration and leaves the metadata empty.
CServerTaskTest::TriggerConfiguration CServerTaskTest::State(int state)
{
    TriggerConfiguration configuration;
    configuration.set_triggertype(TriggerConfiguration::STATE);
    configuration.mutable_statetriggercfg()->set_state(state);
    return configuration;
}

CServerTaskTest::Mapper::SendNotification CServerTaskTest::Notification(const std::string& locale)
{
    Mapper::SendNotification notification;
    notification.set_locale(locale);
    return notification;
}

CServerTaskTest::Mapper::Uuid CServerTaskTest::UuidOf(const std::string& text)
{
    Mapper::Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

void CServerTaskTest::CreateReportTask(const std::string& name, Identification& task, Identification& trigger)
{
    // The first flag says that a trigger comes with the task, the second that this trigger is
    // enabled.
    m_mapper->CreateServerTask(m_audit, kAutomationAdmin, ReportTask(name), true,
                               Scheduler("R CRON 0 0 8 * * ? *"), true, task, trigger);
}

void CServerTaskTest::CreateNotification(const std::string& name, Identification& task,
                                         Identification& trigger)
{
    // The log entry is opened before the call, with an empty uuid because the task has none yet.
    m_audit.AddLog(0x07100000000004C9, "", 0x0710000000000447, std::string());
    m_mapper->CreateNotification(m_audit, kAutomationAdmin, Data(name), Notification("en_US"), {}, {}, {},
                                 State(3), true, {}, {}, {}, task, trigger);
}

// Ordering by uuid keeps the text the same for the same rows. The metadata and the change log
// enter by their counts alone, so added or missing rows show there but altered texts do not.
std::string CServerTaskTest::ServerSnapshot()
{
    return Committed(
               "SELECT HEX(task_uuid), removed, task_name, task_description, HEX(task_configuration), "
               "user_id "
               "FROM tbl_automation_server_tasks ORDER BY task_uuid") +
           "\n" +
           Committed(
               "SELECT HEX(trigger_uuid), removed, HEX(trigger_configuration), is_enabled FROM "
               "tbl_automation_server_triggers ORDER BY trigger_uuid") +
           "\n" +
           Committed(
               "SELECT HEX(task_uuid), HEX(trigger_uuid) FROM tbl_automation_server_task_trigger_relations "
               "ORDER BY task_uuid, trigger_uuid") +
           "\n" + Committed("SELECT COUNT(*) FROM tbl_automation_server_task_metadata") + "\n" +
           Committed("SELECT COUNT(*) FROM tbl_automation_server_trigger_metadata") + "\n" +
           Committed("SELECT COUNT(*) FROM tbl_static_object_changes");
}

}  // namespace Brix::Testing
