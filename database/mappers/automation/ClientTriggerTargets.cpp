// The targets of a client trigger: the difference to the stored targets, pending or applied at once,
// and the removal of the rows of removed targets.
#include "database/mappers/automation/AutomationManagementMapper.h"

#include "database/mappers/automation/NotImplemented.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::int32_t CAutomationManagementMapper::SetClientTriggerTargets(IAuditLog&, const std::string&,
                                                                  const StaticObjectIdentification&,
                                                                  const std::vector<Uuid>&,
                                                                  StaticObjectIdentification&, UuidTexts&,
                                                                  bool&)
{
    ThrowNotImplemented("CAutomationManagementMapper::SetClientTriggerTargets");
}

void CAutomationManagementMapper::RegisterChange(CTransactionWork&, std::int32_t, std::int32_t,
                                                 const std::string&, const std::string&, std::int32_t,
                                                 std::int64_t, std::int64_t, const CDatabaseRecord&)
{
    ThrowNotImplemented("CAutomationManagementMapper::RegisterChange");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
