#pragma once
// What the server task and notification tests share: the client task
// fixture (new objects placed in their creator's home group) with the
// server-side tables emptied, the admin's rights on server tasks and
// notifications, and small definitions of tasks and triggers.

#include <string>

#include "database/mappers/automation/tests/ClientTaskSupport.h"

namespace Brix::Testing
{

class CServerTaskTest : public CClientTaskTest
{
protected:
    using TaskDefinition = Mapper::ServerTaskDefinition;
    using TriggerDefinition = Mapper::ServerTriggerDefinition;
    using TaskConfiguration = Mapper::ServerTaskConfiguration;
    using TriggerConfiguration = Mapper::ServerTriggerConfiguration;
    using TaskDto = Mapper::ServerTaskDTO;
    using TriggerDto = Mapper::ServerTriggerDTO;
    using Api = Mapper::AutomationApi;

    void SetUp() override;

    /// A report task that names one report template.
    static TaskDefinition ReportTask(const std::string& name, const std::string& description = {});
    /// A scheduler trigger on the cron expression, with metadata.
    static TriggerDefinition Scheduler(const std::string& cron);
    /// A state trigger on the state number.
    static TriggerConfiguration State(int state);
    static Mapper::SendNotification Notification(const std::string& locale);
    static Mapper::Uuid UuidOf(const std::string& text);

    /// Creates a report task with a scheduler trigger as the admin; both
    /// identifications.
    void CreateReportTask(const std::string& name, Identification& task, Identification& trigger);
    /// Creates a notification with a state trigger as the admin.
    void CreateNotification(const std::string& name, Identification& task, Identification& trigger);

    /// The server-side tables as committed, for before-and-after comparisons.
    static std::string ServerSnapshot();
};

}  // namespace Brix::Testing
