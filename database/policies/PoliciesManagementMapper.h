#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/Policy/exportedpolicies_proto.pb.h"
#include "DataDefinition/Policy/policydata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Common::Security
{
class CUserContext;
}

namespace Brix::Common::Kernel
{
class IConfigEngineModuleResource;
}

namespace Brix::Common::Database
{

/// One target to take every policy off: its relation type (81 to 85), its
/// uuid text and the relation guard to check (-1 checks nothing).
struct PolicyRelationTarget
{
    std::int32_t relationType = 0;
    Brix::Common::DataDefinition::Common::Uuid targetUuid;
    std::int64_t guard = -1;
};

/// The store of configuration policies (mapper type 55): the policies, the
/// policy relation of every target (static group, dynamic group, computer,
/// console user, console user group) and the ranked assignments it holds.
/// Every operation runs in its own retried transaction on behalf of the
/// acting console user (his uuid text), whose rights it checks; operations
/// that change data write their audit entries to the given log. Uuid texts
/// it produces are the 36-character lower-case form. Failures are
/// exceptions.
class IPoliciesManagementMapper : public IMapper
{
public:
    using IAuditLog = Brix::Common::Module::IAuditLog;
    using CUserContext = Brix::Common::Security::CUserContext;
    using IConfigEngineModuleResource = Brix::Common::Kernel::IConfigEngineModuleResource;
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;
    using UuidMessages = google::protobuf::RepeatedPtrField<Uuid>;
    using StaticObjectData = Brix::Common::DataDefinition::StaticObject::StaticObjectData;
    using StaticObjectIdentification = Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;
    using PolicyData = Brix::Common::DataDefinition::Policy::PolicyData;
    using ExportedPolicies = Brix::Common::DataDefinition::Policy::ExportedPolicies;
    using UuidBytes = std::vector<std::string>;

    static constexpr std::int32_t kMapperType = 55;

    // Policies: creation, reading and modification.
    virtual void CreatePolicy(IAuditLog& audit, const std::string& user, const StaticObjectData& objectData,
                              const PolicyData& policyData, bool hidden, bool locked,
                              StaticObjectIdentification& identification) = 0;
    /// True when the hidden policy was created or changed, false when it was
    /// already equal; either way it is assigned to exactly `targets`.
    virtual bool CreateOrModifyHiddenPolicyWithTargets(IAuditLog& audit, const std::string& user,
                                                       const Uuid& policy, const StaticObjectData& objectData,
                                                       const PolicyData& policyData,
                                                       const UuidMessages& targets,
                                                       StaticObjectIdentification& identification) = 0;
    virtual void GetPolicy(const std::string& user, const Uuid& policy,
                           StaticObjectIdentification& identification, StaticObjectData& objectData,
                           PolicyData& policyData) = 0;
    virtual std::int32_t GetPoliciesCount(const std::string& user) = 0;
    /// A guard of -1 in `identification` skips the stale check.
    virtual void ModifyPolicy(IAuditLog& audit, const std::string& user,
                              const StaticObjectIdentification& identification,
                              const StaticObjectData& objectData, const PolicyData& policyData,
                              StaticObjectIdentification& result) = 0;

    // Removal.
    virtual void RemovePolicy(IAuditLog& audit, const std::string& user,
                              const StaticObjectIdentification& identification) = 0;
    /// The uuid texts of the removed policies.
    virtual std::vector<std::string> RemovePoliciesByProducts(IAuditLog& audit,
                                                              const std::set<std::string>& products,
                                                              const std::string& user) = 0;

    // Import and export through the configuration engine.
    /// `imported` receives the 16 stored bytes of each imported policy.
    virtual void ImportPolicies(IAuditLog& audit, const CUserContext& user, const ExportedPolicies& policies,
                                IConfigEngineModuleResource& engine, UuidBytes& imported) = 0;
    /// An empty `policies` exports every policy that is not removed.
    virtual void ExportPolicies(IAuditLog& audit, const std::string& user, const UuidMessages& policies,
                                ExportedPolicies& exported, std::vector<std::string>& exportedUuids,
                                IConfigEngineModuleResource& engine) = 0;

    // Assignments of one target, first = priority 1. A set's expected guard
    // of 0 checks nothing.
    virtual void GetStaticGroupPolicies(const std::string& user, const Uuid& target, std::int64_t& guard,
                                        UuidMessages& policies) = 0;
    virtual void SetStaticGroupPolicies(IAuditLog& audit, const std::string& user, const Uuid& target,
                                        std::int64_t expectedGuard, const UuidMessages& policies,
                                        std::int64_t& guard) = 0;
    virtual void SetStaffUserGroupPolicies(IAuditLog& audit, const std::string& user, const Uuid& target,
                                           std::int64_t expectedGuard, const UuidMessages& policies,
                                           std::int64_t& guard) = 0;
    virtual void GetStaffUserGroupPolicies(const std::string& user, const Uuid& target, std::int64_t& guard,
                                           UuidMessages& policies) = 0;
    virtual void GetDynamicGroupPolicies(const std::string& user, const Uuid& target, std::int64_t& guard,
                                         UuidMessages& policies) = 0;
    virtual void SetDynamicGroupPolicies(IAuditLog& audit, const std::string& user, const Uuid& target,
                                         std::int64_t expectedGuard, const UuidMessages& policies,
                                         std::int64_t& guard) = 0;
    virtual void GetComputerPolicies(const std::string& user, const Uuid& target, std::int64_t& guard,
                                     UuidMessages& policies) = 0;
    virtual void SetComputerPolicies(IAuditLog& audit, const std::string& user, const Uuid& target,
                                     std::int64_t expectedGuard, const UuidMessages& policies,
                                     std::int64_t& guard) = 0;
    virtual void GetStaffUserPolicies(const std::string& user, const Uuid& target, std::int64_t& guard,
                                      UuidMessages& policies) = 0;
    virtual void SetStaffUserPolicies(IAuditLog& audit, const std::string& user, const Uuid& target,
                                      std::int64_t expectedGuard, const UuidMessages& policies,
                                      std::int64_t& guard) = 0;

    /// The product of each listed policy, in input order.
    virtual std::vector<std::string> GetPoliciesProducts(const UuidMessages& policies) = 0;
    /// Adds and removes targets of one policy; `skipUnknownTargets` ignores
    /// targets that cannot be resolved, `apply` false only checks.
    virtual void ModifyPolicyTargets(IAuditLog& audit, const std::string& user, const Uuid& policy,
                                     const UuidMessages& addedTargets, const UuidMessages& removedTargets,
                                     bool skipUnknownTargets, bool apply) = 0;
    /// Takes every policy off the listed targets.
    virtual void RemovePoliciesByUuids(const std::vector<PolicyRelationTarget>& targets,
                                       const std::string& user) = 0;
    /// The policy data kept with the audit entry of a removed policy; false
    /// when none is kept.
    virtual bool GetRemovedPolicyData(const std::string& user, const Uuid& policy,
                                      PolicyData& policyData) = 0;
    virtual void IsPolicyLocked(const std::string& user, const Uuid& policy, bool& locked) = 0;
    /// Moves one assignment (named by its own uuid text) to `priority`.
    virtual void UpdatePolicyAssignmentRanking(IAuditLog& audit, const std::string& user,
                                               const std::string& assignment, std::int32_t priority) = 0;
};

}  // namespace Brix::Common::Database
