#include "database/mappers/policies/PoliciesManagementMapper.h"

#include "database/mappers/policies/NotBuilt.h"

// Creation, reading and modification of policies.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CPoliciesManagementMapper::CreatePolicy(IAuditLog&, const std::string&, const StaticObjectData&,
                                             const PolicyData&, bool, bool, StaticObjectIdentification&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::CreatePolicy");
}

void CPoliciesManagementMapper::GetPolicy(const std::string&, const Uuid&, StaticObjectIdentification&,
                                          StaticObjectData&, PolicyData&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::GetPolicy");
}

void CPoliciesManagementMapper::ModifyPolicy(IAuditLog&, const std::string&,
                                             const StaticObjectIdentification&, const StaticObjectData&,
                                             const PolicyData&, StaticObjectIdentification&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::ModifyPolicy");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
