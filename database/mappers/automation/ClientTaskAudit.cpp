#include "database/mappers/automation/ClientTaskAudit.h"

#include "database/mappers/automation/AutomationResourceMap.h"
#include "database/mappers/automation/TaskAuditDetail.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ClientTaskAudit
{

std::ostringstream Detail(std::int64_t detail, const std::string& name, std::int32_t taskType,
                          const std::string* extra)
{
    // The type's text is looked up before the detail is begun.
    return TypedTaskDetail(detail, name, CAutomationResourceMap::GetClientTaskTypeResourceID(taskType),
                           extra);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ClientTaskAudit
