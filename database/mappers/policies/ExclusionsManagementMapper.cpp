#include "database/mappers/policies/ExclusionsManagementMapper.h"

#include "database/mappers/policies/NotBuilt.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

ExclusionsManagementMapper::ExclusionsManagementMapper(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy,
    CStaticObjectChangesMapper* changesMapper)
    : PolicyTransportedObjectMapperBase(databaseType, std::move(pool), std::move(userSecurity), hierarchy,
                                        changesMapper,
                                        {1, "tbl_exclusions", "exclusion_uuid", "policy_uuid", "policy_id"})
{
}

std::vector<ExclusionsManagementMapper::TransportPolicyEntry>
ExclusionsManagementMapper::GetTransportPolicyForTargets(const TargetsHash& hash)
{
    return PolicyTransportedObjectMapperBase::GetTransportPolicyForTargets(hash);
}

void ExclusionsManagementMapper::ReadTransportedObjectsTransportPolicies(
    std::vector<ModifyHandle>& handles, const TransportPoliciesReadOptions& options,
    std::vector<TransportPolicyEntry>& policies)
{
    PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPolicies(handles, options, policies);
}

void ExclusionsManagementMapper::WriteExclusionsAndTransportPolicies(const boost::uuids::uuid&,
                                                                     PlannedChanges&)
{
    ThrowNotBuilt("ExclusionsManagementMapper::WriteExclusionsAndTransportPolicies");
}

void ExclusionsManagementMapper::WriteExclusionTargetsAudit(IAuditLog&, const boost::uuids::uuid&,
                                                            const UuidList&, const UuidList&)
{
    ThrowNotBuilt("ExclusionsManagementMapper::WriteExclusionTargetsAudit");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
