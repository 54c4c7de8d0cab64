#include "database/mappers/automation/AutomationResourceMap.h"

#include <stdexcept>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::uint64_t CAutomationResourceMap::GetClientTriggerTypeResourceID(std::int32_t triggerType)
{
    switch (triggerType)
    {
        case 1:  // scheduler
            return 0x100000520;
        case 3:  // dynamic group joined
            return 0x100000521;
        case 4:  // as soon as possible
            return 0x100000522;
        case 6:  // event log
            return 0x100000523;
        default:
            throw std::runtime_error(
                "CAutomationResourceMap: GetClientTriggerTypeResourceID: There is no mapped resource for "
                "type " +
                std::to_string(triggerType));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
