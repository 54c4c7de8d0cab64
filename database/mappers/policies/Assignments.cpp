#include "database/mappers/policies/PoliciesManagementMapper.h"

#include "database/mappers/policies/NotBuilt.h"

// Targets, the assignments of one target and their ranking.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CPoliciesManagementMapper::GetStaticGroupPolicies(const std::string&, const Uuid&, std::int64_t&,
                                                       UuidMessages&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::GetStaticGroupPolicies");
}

void CPoliciesManagementMapper::SetStaticGroupPolicies(IAuditLog&, const std::string&, const Uuid&,
                                                       std::int64_t, const UuidMessages&, std::int64_t&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::SetStaticGroupPolicies");
}

void CPoliciesManagementMapper::SetStaffUserGroupPolicies(IAuditLog&, const std::string&, const Uuid&,
                                                          std::int64_t, const UuidMessages&, std::int64_t&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::SetStaffUserGroupPolicies");
}

void CPoliciesManagementMapper::GetStaffUserGroupPolicies(const std::string&, const Uuid&, std::int64_t&,
                                                          UuidMessages&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::GetStaffUserGroupPolicies");
}

void CPoliciesManagementMapper::GetDynamicGroupPolicies(const std::string&, const Uuid&, std::int64_t&,
                                                        UuidMessages&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::GetDynamicGroupPolicies");
}

void CPoliciesManagementMapper::SetDynamicGroupPolicies(IAuditLog&, const std::string&, const Uuid&,
                                                        std::int64_t, const UuidMessages&, std::int64_t&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::SetDynamicGroupPolicies");
}

void CPoliciesManagementMapper::GetComputerPolicies(const std::string&, const Uuid&, std::int64_t&,
                                                    UuidMessages&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::GetComputerPolicies");
}

void CPoliciesManagementMapper::SetComputerPolicies(IAuditLog&, const std::string&, const Uuid&, std::int64_t,
                                                    const UuidMessages&, std::int64_t&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::SetComputerPolicies");
}

void CPoliciesManagementMapper::GetStaffUserPolicies(const std::string&, const Uuid&, std::int64_t&,
                                                     UuidMessages&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::GetStaffUserPolicies");
}

void CPoliciesManagementMapper::SetStaffUserPolicies(IAuditLog&, const std::string&, const Uuid&,
                                                     std::int64_t, const UuidMessages&, std::int64_t&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::SetStaffUserPolicies");
}

void CPoliciesManagementMapper::GetPolicies(std::int32_t, const std::string&, const Uuid&, std::int64_t&,
                                            UuidMessages&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::GetPolicies");
}

void CPoliciesManagementMapper::SetPolicies(IAuditLog&, std::int32_t, const std::string&, const Uuid&,
                                            std::int64_t, const UuidMessages&, std::int64_t&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::SetPolicies");
}

void CPoliciesManagementMapper::UpdatePolicyAssignmentRanking(IAuditLog&, const std::string&,
                                                              const std::string&, std::int32_t)
{
    ThrowNotBuilt("CPoliciesManagementMapper::UpdatePolicyAssignmentRanking");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
