#include "database/mappers/automation/ClientTaskAudit.h"

#include "database/mappers/automation/AutomationResourceMap.h"
#include "kernel/module/AuditDetailText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ClientTaskAudit
{

std::ostringstream Detail(std::int64_t detail, const std::string& name, std::int32_t taskType,
                          const std::string* extra)
{
    const std::uint64_t typeText = CAutomationResourceMap::GetClientTaskTypeResourceID(taskType);
    std::ostringstream stream;
    Brix::Common::Module::BeginIcuText(stream, detail);
    Brix::Common::Module::AppendIcuText(stream, name) << ";#" << typeText;
    if (extra)
        Brix::Common::Module::AppendIcuText(stream, *extra);
    return stream;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ClientTaskAudit
