#pragma once

#include "database/mappers/policies/PolicyTransportedObjectMapperBase.h"
#include "database/policies/ExclusionsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The store of exclusions (mapper type 337): one row of tbl_exclusions per
/// exclusion, carried to computers by the hidden transport policy of its
/// target set, which this store writes together with the exclusions.
class ExclusionsManagementMapper : public PolicyTransportedObjectMapperBase,
                                   public Brix::Common::Database::IExclusionsManagementMapper
{
public:
    // Both bases name these; they are the same types.
    using TargetsHash = Brix::Common::Policies::TargetsHash;
    using ModifyHandle = Brix::Common::Policies::PolicyTransportedObjectModifyHandle;
    using TransportPolicyEntry = Brix::Common::Database::TransportPolicyEntry;
    using TransportPoliciesReadOptions = Brix::Common::Database::TransportPoliciesReadOptions;

    ExclusionsManagementMapper(DatabaseType databaseType,
                               std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                               std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy,
                               CStaticObjectChangesMapper* changesMapper);

    std::int32_t GetMapperType() override { return kMapperType; }

    // --- Readings of the base ---------------------------------------------
    std::vector<TransportPolicyEntry> GetTransportPolicyForTargets(const TargetsHash& hash) override;
    void ReadTransportedObjectsTransportPolicies(std::vector<ModifyHandle>& handles,
                                                 const TransportPoliciesReadOptions& options,
                                                 std::vector<TransportPolicyEntry>& policies) override;

    // --- Exclusions and their transport policies --------------------------
    void WriteExclusionsAndTransportPolicies(const boost::uuids::uuid& user,
                                             PlannedChanges& changes) override;

    // --- Target change audit ----------------------------------------------
    void WriteExclusionTargetsAudit(IAuditLog& audit, const boost::uuids::uuid& exclusion,
                                    const UuidList& targetsBefore, const UuidList& targetsAfter) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
