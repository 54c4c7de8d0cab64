// The predefined automatic upgrade task and its scheduler trigger on the root group.
#include "database/mappers/automation/AutomationManagementMapper.h"

#include "database/mappers/automation/NotImplemented.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CAutomationManagementMapper::ConfigureAutomaticUpgradeTask(const std::string&, const std::string&,
                                                                const std::string&, const std::string&)
{
    ThrowNotImplemented("CAutomationManagementMapper::ConfigureAutomaticUpgradeTask");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
