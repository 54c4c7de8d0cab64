#include <algorithm>
#include <map>

#include "database/dal/UuidText.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/mappers/policies/PolicyTargetResolver.h"
#include "kernel/module/InterModuleException.h"

// A removed policy taken out of the relations of its targets.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr std::uint64_t kRelationNotFound = 0x400000007;

}  // namespace

void CPolicyTargetResolver::RemovePolicyFromRelations(CTransactionWork& work, const std::string& actingUser,
                                                      const std::string& policyUuid)
{
    // Compared as bytes, so the case of the caller's text does not matter.
    const boost::uuids::uuid policy = ParseUuidText(policyUuid);
    std::map<std::string, std::int32_t> relations;
    GetRelationsByPolicy(work, policyUuid, relations);
    for (const auto& [relationUuid, relationType] : relations)
    {
        const auto relation = CPoliciesManagementMapper::CreatePolicyRecord(relationType);
        if (!relation->Load(work, relationUuid))
            throw Brix::Common::Module::CLocalizedException(
                "GetPolicies: Specified policy relation was not found", kRelationNotFound);
        if (relation->assignments.size() <= 1)
        {
            // Its store clears the assignment rows.
            relation->removed = true;
        }
        else
        {
            // The others keep their order and priorities; a gap may remain.
            std::erase_if(relation->assignments,
                          [&](const auto& assignment) { return assignment->policyUuid == policy; });
        }
        relation->Store(work, actingUser, -1);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
