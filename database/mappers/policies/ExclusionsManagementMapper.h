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
    using UuidList = Brix::Common::Policies::UuidList;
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
    /// In one transaction: the new transport policies with the exclusions
    /// they carry, then the updated ones with their new, deleted and moved-in
    /// exclusions (each removed when it carries nothing any more), then the
    /// exclusions that change in place. Results go into `changes`.
    void WriteExclusionsAndTransportPolicies(const boost::uuids::uuid& user,
                                             PlannedChanges& changes) override;

    // --- Target change audit ----------------------------------------------
    /// The audit values of one target kind of an exclusion.
    struct ExclusionAuditResourceIds
    {
        std::uint64_t domain = 0;
        std::uint64_t addedMessage = 0;
        std::uint64_t removedMessage = 0;
    };
    /// The action of an entry of a target the exclusion leaves, and of one
    /// it newly reaches.
    static constexpr std::uint64_t kTargetRemovedAction = 0x071000000000044B;
    static constexpr std::uint64_t kTargetAddedAction = 0x071000000000056F;

    /// Computers (83), static groups (81) and dynamic groups (82); any other
    /// type throws "GetResourceIdsForExclusionAudit : Unsupported relation
    /// type".
    static ExclusionAuditResourceIds GetResourceIdsForExclusionAudit(std::int32_t relationType);
    /// Resolves both lists through the hierarchy (unknown targets left out)
    /// and writes one entry per target left, then one per target reached,
    /// each group in ascending uuid order.
    void WriteExclusionTargetsAudit(IAuditLog& audit, const boost::uuids::uuid& exclusion,
                                    const UuidList& targetsBefore, const UuidList& targetsAfter) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
