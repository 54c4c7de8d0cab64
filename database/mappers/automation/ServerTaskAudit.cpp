/*
 * Begins the detail texts that the audit log shows for server tasks and notifications, and returns
 * them as open streams. A task's detail also carries the text of its type, which a notification's
 * does not need.
 */
#include "database/mappers/automation/ServerTaskAudit.h"

#include "database/mappers/automation/AutomationResourceMap.h"
#include "database/mappers/automation/TaskAuditDetail.h"
#include "kernel/module/AuditDetailText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ServerTaskAudit
{

std::ostringstream TaskDetail(std::int64_t detail, const std::string& name, std::int32_t taskType,
                              const std::string* extra)
{
    // The type's text is looked up before the detail is begun.
    return TypedTaskDetail(detail, name, CAutomationResourceMap::GetServerTaskTypeResourceID(taskType),
                           extra);
}

std::ostringstream NotificationDetail(std::int64_t detail, const std::string& name, const std::string* extra)
{
    // With name A and extra B the text becomes ICU(<detail>;A;B with no closing bracket; a null
    // `extra` ends it after A.
    std::ostringstream stream;
    Brix::Common::Module::BeginIcuText(stream, detail);
    Brix::Common::Module::AppendIcuText(stream, name);
    if (extra)
        Brix::Common::Module::AppendIcuText(stream, *extra);
    return stream;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ServerTaskAudit
