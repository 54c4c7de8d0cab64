#include "database/mappers/policies/PoliciesManagementMapper.h"

#include "database/mappers/policies/NotBuilt.h"

// Removal of policies, counts, locks and products.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::int32_t CPoliciesManagementMapper::GetPoliciesCount(const std::string&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::GetPoliciesCount");
}

void CPoliciesManagementMapper::RemovePolicy(IAuditLog&, const std::string&,
                                             const StaticObjectIdentification&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::RemovePolicy");
}

void CPoliciesManagementMapper::RemovePolicyInWork(CTransactionWork&, IAuditLog&, const std::string&,
                                                   const StaticObjectIdentification&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::RemovePolicyInWork");
}

std::vector<std::string> CPoliciesManagementMapper::RemovePoliciesByProducts(IAuditLog&,
                                                                             const std::set<std::string>&,
                                                                             const std::string&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::RemovePoliciesByProducts");
}

std::vector<std::string> CPoliciesManagementMapper::GetPoliciesProducts(const UuidMessages&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::GetPoliciesProducts");
}

bool CPoliciesManagementMapper::GetRemovedPolicyData(const std::string&, const Uuid&, PolicyData&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::GetRemovedPolicyData");
}

void CPoliciesManagementMapper::IsPolicyLocked(const std::string&, const Uuid&, bool&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::IsPolicyLocked");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
