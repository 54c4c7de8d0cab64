#include "database/mappers/policies/PoliciesManagementMapper.h"

#include "database/mappers/policies/NotBuilt.h"

// Removal of the policy relations of targets.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CPoliciesManagementMapper::RemovePoliciesByUuids(
    const std::vector<Brix::Common::Database::PolicyRelationTarget>&, const std::string&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::RemovePoliciesByUuids");
}

// Change listeners do nothing until the relation cascade is in place.
void CPoliciesManagementMapper::RegisterChange(CTransactionWork&, std::int32_t, std::int32_t,
                                               const std::string&, const std::string&, std::int32_t,
                                               std::int64_t, std::int64_t, const CDatabaseRecord&)
{
}

void CPoliciesManagementMapper::RegisterChanges(CTransactionWork&, const std::string&,
                                                const std::vector<StaticObjectChange>&)
{
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
