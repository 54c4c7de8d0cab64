// Client triggers: the trigger group with its per-target rows, its expiration, reading and removal.
#include "database/mappers/automation/AutomationManagementMapper.h"

#include "database/mappers/automation/NotImplemented.h"
#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CAutomationManagementMapper::CreateClientTriggerGroup(IAuditLog&, const std::string&, const Uuid&,
                                                           const std::string&,
                                                           const ClientTriggerConfiguration&, bool, bool,
                                                           const Time&, StaticObjectIdentification&,
                                                           std::int32_t&, std::int32_t&)
{
    ThrowNotImplemented("CAutomationManagementMapper::CreateClientTriggerGroup");
}

CAutomationManagementMapper::ClientTriggerDTO CAutomationManagementMapper::GetClientTrigger(
    const std::string&, const Uuid&)
{
    ThrowNotImplemented("CAutomationManagementMapper::GetClientTrigger");
}

CAutomationManagementMapper::Identifications CAutomationManagementMapper::GetExpiredTriggers(std::int32_t,
                                                                                             const Time&)
{
    ThrowNotImplemented("CAutomationManagementMapper::GetExpiredTriggers");
}

void CAutomationManagementMapper::ModifyClientTrigger(IAuditLog&, const std::string&,
                                                      const StaticObjectIdentification&, const std::string&,
                                                      const ClientTriggerConfiguration&, bool, bool,
                                                      const Time&, StaticObjectIdentification&, std::int32_t&,
                                                      std::int32_t&, bool&)
{
    ThrowNotImplemented("CAutomationManagementMapper::ModifyClientTrigger");
}

void CAutomationManagementMapper::RemoveClientTriggerGroup(IAuditLog&, const std::string&,
                                                           const StaticObjectIdentification&,
                                                           StaticObjectIdentification&)
{
    ThrowNotImplemented("CAutomationManagementMapper::RemoveClientTriggerGroup");
}

CAutomationManagementMapper::Identifications CAutomationManagementMapper::RemoveMultipleClientTriggers(
    IAuditLog&, const std::string&, const Identifications&)
{
    ThrowNotImplemented("CAutomationManagementMapper::RemoveMultipleClientTriggers");
}

bool CAutomationManagementMapper::SetClientTriggerExpiration(const StaticObjectIdentification&, bool, bool,
                                                             const Time&)
{
    ThrowNotImplemented("CAutomationManagementMapper::SetClientTriggerExpiration");
}

void CAutomationManagementMapper::GetClientTriggersByTriggerGroup(std::int32_t, TriggerTargets&)
{
    ThrowNotImplemented("CAutomationManagementMapper::GetClientTriggersByTriggerGroup");
}

void CAutomationManagementMapper::GetClientTriggersByTriggerGroups(const std::vector<std::int32_t>&,
                                                                   std::map<std::int32_t, TriggerTargets>&)
{
    ThrowNotImplemented("CAutomationManagementMapper::GetClientTriggersByTriggerGroups");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
