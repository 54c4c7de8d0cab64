// The static-object and repository-package references of tasks and triggers, and existence checks.
#include "database/mappers/automation/AutomationManagementMapper.h"

#include "database/mappers/automation/NotImplemented.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

bool CAutomationManagementMapper::SetServerTriggerObjectReferences(const std::string&, const std::string&,
                                                                   std::int64_t&, const UuidTexts&,
                                                                   const Packages&)
{
    ThrowNotImplemented("CAutomationManagementMapper::SetServerTriggerObjectReferences");
}

bool CAutomationManagementMapper::SetServerTaskObjectReferences(const std::string&, const std::string&,
                                                                std::int64_t&, const UuidTexts&,
                                                                const Packages&)
{
    ThrowNotImplemented("CAutomationManagementMapper::SetServerTaskObjectReferences");
}

bool CAutomationManagementMapper::ObjectExists(CTransactionWork&, const std::string&)
{
    ThrowNotImplemented("CAutomationManagementMapper::ObjectExists");
}

bool CAutomationManagementMapper::ServerExists(CTransactionWork&, const std::string&)
{
    ThrowNotImplemented("CAutomationManagementMapper::ServerExists");
}

void CAutomationManagementMapper::ReplaceRepositoryReferences(CTransactionWork&, const char*, const char*,
                                                              const std::string&, std::int32_t,
                                                              const std::string&, const Packages&)
{
    ThrowNotImplemented("CAutomationManagementMapper::ReplaceRepositoryReferences");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
