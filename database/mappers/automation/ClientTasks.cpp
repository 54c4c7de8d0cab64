// Client tasks: creation with collision handling, reading, modification with their history, removal
// with their trigger groups, and the expired background tasks.
#include "database/mappers/automation/AutomationManagementMapper.h"

#include "database/mappers/automation/NotImplemented.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CAutomationManagementMapper::CreateClientTask(IAuditLog&, const std::string&, const StaticObjectData&,
                                                   const ClientTaskConfiguration&, std::int32_t, std::int32_t,
                                                   const UuidTexts&, const Packages&,
                                                   const std::optional<std::string>&, bool&, std::string&,
                                                   Identifications&)
{
    ThrowNotImplemented("CAutomationManagementMapper::CreateClientTask");
}

std::shared_ptr<CAutomationManagementMapper::ClientTaskDTO> CAutomationManagementMapper::GetClientTask(
    const std::string&, const Uuid&)
{
    ThrowNotImplemented("CAutomationManagementMapper::GetClientTask");
}

CAutomationManagementMapper::Identifications CAutomationManagementMapper::GetExpiredBackgroundClientTasks(
    std::int32_t, std::int32_t)
{
    ThrowNotImplemented("CAutomationManagementMapper::GetExpiredBackgroundClientTasks");
}

void CAutomationManagementMapper::ModifyClientTask(IAuditLog&, const std::string&,
                                                   const StaticObjectIdentification&, const StaticObjectData&,
                                                   const ClientTaskConfiguration&,
                                                   const std::optional<std::int32_t>&, const UuidTexts&,
                                                   const Packages&, StaticObjectIdentification&)
{
    ThrowNotImplemented("CAutomationManagementMapper::ModifyClientTask");
}

void CAutomationManagementMapper::RemoveClientTask(IAuditLog&, const std::string&,
                                                   const StaticObjectIdentification&)
{
    ThrowNotImplemented("CAutomationManagementMapper::RemoveClientTask");
}

void CAutomationManagementMapper::RemoveMultipleClientTasks(IAuditLog&, const std::string&,
                                                            const Identifications&)
{
    ThrowNotImplemented("CAutomationManagementMapper::RemoveMultipleClientTasks");
}

bool CAutomationManagementMapper::SetClientTaskObjectReferences(const std::string&, const std::string&,
                                                                std::int64_t&, const UuidTexts&,
                                                                const Packages&)
{
    ThrowNotImplemented("CAutomationManagementMapper::SetClientTaskObjectReferences");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
