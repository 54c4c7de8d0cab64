#include "database/mappers/automation/ServerTaskAudit.h"

#include "database/mappers/automation/AutomationResourceMap.h"
#include "kernel/module/AuditDetailText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ServerTaskAudit
{

std::ostringstream TaskDetail(std::int64_t detail, const std::string& name, std::int32_t taskType,
                              const std::string* extra)
{
    const std::uint64_t typeText = CAutomationResourceMap::GetServerTaskTypeResourceID(taskType);
    std::ostringstream stream;
    Brix::Common::Module::BeginIcuText(stream, detail);
    Brix::Common::Module::AppendIcuText(stream, name) << ";#" << typeText;
    if (extra)
        Brix::Common::Module::AppendIcuText(stream, *extra);
    return stream;
}

std::ostringstream NotificationDetail(std::int64_t detail, const std::string& name, const std::string* extra)
{
    std::ostringstream stream;
    Brix::Common::Module::BeginIcuText(stream, detail);
    Brix::Common::Module::AppendIcuText(stream, name);
    if (extra)
        Brix::Common::Module::AppendIcuText(stream, *extra);
    return stream;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ServerTaskAudit
