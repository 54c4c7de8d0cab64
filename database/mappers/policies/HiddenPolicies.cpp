#include "database/mappers/policies/PoliciesManagementMapper.h"

#include "database/mappers/policies/NotBuilt.h"

// Hidden policies and the targets of one policy.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

bool CPoliciesManagementMapper::CreateOrModifyHiddenPolicyWithTargets(IAuditLog&, const std::string&,
                                                                      const Uuid&, const StaticObjectData&,
                                                                      const PolicyData&, const UuidMessages&,
                                                                      StaticObjectIdentification&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::CreateOrModifyHiddenPolicyWithTargets");
}

void CPoliciesManagementMapper::ModifyPolicyTargets(IAuditLog&, const std::string&, const Uuid&,
                                                    const UuidMessages&, const UuidMessages&, bool, bool)
{
    ThrowNotBuilt("CPoliciesManagementMapper::ModifyPolicyTargets");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
