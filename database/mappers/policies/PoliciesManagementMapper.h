#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/StaticObjectChangeListener.h"
#include "database/mappers/policies/PolicyTargetResolver.h"
#include "database/policies/PoliciesManagementMapper.h"
#include "database/policies/PoliciesReplicationLoader.h"

namespace Brix::Common::Library::Random
{
class IRandomGenerator;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CPolicyRecord;
class CPolicyRelationBase;
class CStaticObjectChangesMapper;
class CUserSecurity;

/// The store of configuration policies (mapper type 55). Policies live in
/// tbl_policies, the relation of each target in tbl_policies_relations and
/// its ranked assignments in tbl_policies_associations. Every operation runs
/// in the transaction frame: the tree's retry helper around one transaction
/// work, committed by the bodies that change data. As a listener of the
/// change log it takes removed targets out of every policy inside the
/// remover's transaction. It also reads policies and relations for the
/// replication cache.
class CPoliciesManagementMapper : public Brix::Common::Database::IPoliciesManagementMapper,
                                  public IStaticObjectChangeListener,
                                  public IPoliciesReplicationLoader
{
public:
    /// Rights on this object are rights on the policies feature as a whole.
    static constexpr const char* kPoliciesAccessObject = "00000000-0000-0000-7004-000000000022";
    /// The owner name of the works of the writing operations.
    static constexpr const char* kWorkName = "CPoliciesManagementMapper";

    /// The audit values of one target kind.
    struct AuditResourceIds
    {
        std::uint64_t domain = 0;
        std::uint64_t assignedMessage = 0;
        std::uint64_t removedMessage = 0;
    };

    CPoliciesManagementMapper(DatabaseType databaseType,
                              std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                              std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy,
                              CStaticObjectChangesMapper* changesMapper);
    ~CPoliciesManagementMapper() override;

    std::int32_t GetMapperType() override { return kMapperType; }

    // --- Frame and core ---------------------------------------------------
    using FrameBody = std::function<void(CTransactionWork&)>;
    /// Runs `body` in a new work named `name` (with `audit` handed to it, or
    /// none), repeated after deadlocks and retry requests; database errors
    /// leave translated. The body commits when it changes data.
    void RunInTransaction(const std::string& name, IAuditLog* audit, const FrameBody& body);
    /// A new, empty relation of the type (81 to 85).
    static std::shared_ptr<CPolicyRelationBase> CreatePolicyRecord(std::int32_t relationType);
    static AuditResourceIds GetResourceIdsForAuditByRelationType(std::int32_t relationType);
    /// AuthorizeUser over the mapper's user security.
    void AuthorizeUser(const std::string& user, const std::string& object, bool read, bool use,
                       bool write) const;

    // --- Target resolution ------------------------------------------------
    /// A resolver over the mapper's user security and hierarchy, for one call.
    void ResolvePolicyTargets(const UuidMessages& targets, ResolvedTargets& resolved, bool skipUnknown);
    std::vector<std::string> AssignPolicyToTargets(CTransactionWork& work, const std::string& actingUser,
                                                   const CPolicyRecord& policy, const UuidMessages& targets,
                                                   const ResolvedTargets& resolved);

    // --- Targets and assignments ------------------------------------------
    void GetStaticGroupPolicies(const std::string& user, const Uuid& target, std::int64_t& guard,
                                UuidMessages& policies) override;
    void SetStaticGroupPolicies(IAuditLog& audit, const std::string& user, const Uuid& target,
                                std::int64_t expectedGuard, const UuidMessages& policies,
                                std::int64_t& guard) override;
    void SetStaffUserGroupPolicies(IAuditLog& audit, const std::string& user, const Uuid& target,
                                   std::int64_t expectedGuard, const UuidMessages& policies,
                                   std::int64_t& guard) override;
    void GetStaffUserGroupPolicies(const std::string& user, const Uuid& target, std::int64_t& guard,
                                   UuidMessages& policies) override;
    void GetDynamicGroupPolicies(const std::string& user, const Uuid& target, std::int64_t& guard,
                                 UuidMessages& policies) override;
    void SetDynamicGroupPolicies(IAuditLog& audit, const std::string& user, const Uuid& target,
                                 std::int64_t expectedGuard, const UuidMessages& policies,
                                 std::int64_t& guard) override;
    void GetComputerPolicies(const std::string& user, const Uuid& target, std::int64_t& guard,
                             UuidMessages& policies) override;
    void SetComputerPolicies(IAuditLog& audit, const std::string& user, const Uuid& target,
                             std::int64_t expectedGuard, const UuidMessages& policies,
                             std::int64_t& guard) override;
    void GetStaffUserPolicies(const std::string& user, const Uuid& target, std::int64_t& guard,
                              UuidMessages& policies) override;
    void SetStaffUserPolicies(IAuditLog& audit, const std::string& user, const Uuid& target,
                              std::int64_t expectedGuard, const UuidMessages& policies,
                              std::int64_t& guard) override;
    void GetPolicies(std::int32_t relationType, const std::string& user, const Uuid& target,
                     std::int64_t& guard, UuidMessages& policies);
    void SetPolicies(IAuditLog& audit, std::int32_t relationType, const std::string& user, const Uuid& target,
                     std::int64_t expectedGuard, const UuidMessages& policies, std::int64_t& guard);

    // --- Ranking ----------------------------------------------------------
    void UpdatePolicyAssignmentRanking(IAuditLog& audit, const std::string& user,
                                       const std::string& assignment, std::int32_t priority) override;
    /// Every live relation that holds assignments, each with its assignments
    /// in row order and its guard.
    static std::vector<std::shared_ptr<CPolicyRelationBase>> GetAllPolicyRelationsAssociatedWithPolicy(
        CTransactionWork& work);

    // --- Creation, reading and modification -------------------------------
    void CreatePolicy(IAuditLog& audit, const std::string& user, const StaticObjectData& objectData,
                      const PolicyData& policyData, bool hidden, bool locked,
                      StaticObjectIdentification& identification) override;
    void GetPolicy(const std::string& user, const Uuid& policy, StaticObjectIdentification& identification,
                   StaticObjectData& objectData, PolicyData& policyData) override;
    void ModifyPolicy(IAuditLog& audit, const std::string& user,
                      const StaticObjectIdentification& identification, const StaticObjectData& objectData,
                      const PolicyData& policyData, StaticObjectIdentification& result) override;

    // --- Hidden policies and policy targets -------------------------------
    bool CreateOrModifyHiddenPolicyWithTargets(IAuditLog& audit, const std::string& user, const Uuid& policy,
                                               const StaticObjectData& objectData,
                                               const PolicyData& policyData, const UuidMessages& targets,
                                               StaticObjectIdentification& identification) override;
    void ModifyPolicyTargets(IAuditLog& audit, const std::string& user, const Uuid& policy,
                             const UuidMessages& addedTargets, const UuidMessages& removedTargets,
                             bool skipUnknownTargets, bool apply) override;

    // --- Removal, counts, locks and products ------------------------------
    std::int32_t GetPoliciesCount(const std::string& user) override;
    void RemovePolicy(IAuditLog& audit, const std::string& user,
                      const StaticObjectIdentification& identification) override;
    void RemovePolicyInWork(CTransactionWork& work, IAuditLog& audit, const std::string& user,
                            const StaticObjectIdentification& identification);
    std::vector<std::string> RemovePoliciesByProducts(IAuditLog& audit, const std::set<std::string>& products,
                                                      const std::string& user) override;
    std::vector<std::string> GetPoliciesProducts(const UuidMessages& policies) override;
    bool GetRemovedPolicyData(const std::string& user, const Uuid& policy, PolicyData& policyData) override;
    void IsPolicyLocked(const std::string& user, const Uuid& policy, bool& locked) override;

    // --- Import and export ------------------------------------------------
    void ImportPolicies(IAuditLog& audit, const CUserContext& user, const ExportedPolicies& policies,
                        IConfigEngineModuleResource& engine, UuidBytes& imported) override;
    void ExportPolicies(IAuditLog& audit, const std::string& user, const UuidMessages& policies,
                        ExportedPolicies& exported, std::vector<std::string>& exportedUuids,
                        IConfigEngineModuleResource& engine) override;

    // --- Loaders for replication ------------------------------------------
    ReplicationData LoadPolicyReplicationData(CTransactionWork& work,
                                              const ReplicationChange& change) override;
    ReplicationData LoadPolicyRelationReplicationData(CTransactionWork& work, const ReplicationChange& change,
                                                      std::int32_t relationType) override;

    // --- Removal of policy relations --------------------------------------
    /// Takes every policy off the listed targets in one transaction, as the
    /// change listener does for a list; a guard other than -1 that is older
    /// than the relation's refuses the whole call. A target without a live
    /// relation of the listed type is left as it is.
    void RemovePoliciesByUuids(const std::vector<Brix::Common::Database::PolicyRelationTarget>& targets,
                               const std::string& user) override;
    /// Takes a removed or deleted target (static group, dynamic group,
    /// computer, console user, console user group) out of every policy,
    /// inside the remover's work: its relation is stored removed, without
    /// assignment rows. Other changes and other objects are ignored.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;
    /// The same for a list of changes, set-wise: one read of the targets'
    /// relations and one batch per relation type.
    void RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                         const std::vector<StaticObjectChange>& changes) override;

private:
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<CUserSecurity> m_userSecurity;
    CHierarchyMap* m_hierarchy;
    CStaticObjectChangesMapper* m_changesMapper;
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> m_random;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
