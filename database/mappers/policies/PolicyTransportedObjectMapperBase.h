#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/policies/ExclusionsManagementMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaticObjectChangesMapper;
class CUserSecurity;

/// Where a kind of transported object is stored: the envelope kind of its
/// transport policies and the object table with its uuid, policy uuid and
/// policy id columns.
struct TransportedObjectTableDescription
{
    std::int32_t envelopeFor = 0;
    std::string tableName;
    std::string objectUuidColumn;
    std::string policyUuidColumn;
    std::string policyIdColumn;
};

/// The shared part of the stores whose objects reach computers inside hidden
/// transport policies, one per target set: it finds, reads, creates, updates
/// and removes those policies. Transport policies are written in the name of
/// the built-in administrator, whoever asked for the change; the asking
/// user's use right on the targets is checked when one is created. The
/// operations named ...NoTransaction (and the count and id reads) run in the
/// caller's work and never commit.
class PolicyTransportedObjectMapperBase
{
public:
    using TransportPolicyEntry = Brix::Common::Database::TransportPolicyEntry;
    using TransportPoliciesReadOptions = Brix::Common::Database::TransportPoliciesReadOptions;
    using TargetsHash = Brix::Common::Policies::TargetsHash;
    using UuidList = Brix::Common::Policies::UuidList;
    using ModifyHandle = Brix::Common::Policies::PolicyTransportedObjectModifyHandle;
    using StaticObjectIdentification = Brix::Common::Policies::StaticObjectIdentification;
    using StaticObjectData = Brix::Common::Policies::StaticObjectData;
    using PolicyData = Brix::Common::Policies::PolicyData;

    /// The user in whose name transport policies are stored and assigned.
    static constexpr const char* kBuiltInAdministrator = "00000000-0000-0000-7002-000000000002";

    PolicyTransportedObjectMapperBase(DatabaseType databaseType,
                                      std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                      std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy,
                                      CStaticObjectChangesMapper* changesMapper,
                                      TransportedObjectTableDescription description);
    virtual ~PolicyTransportedObjectMapperBase();

    // --- Transport policies of a target set -------------------------------
    /// The live transport policies of the envelope kind whose target hash is
    /// `hash`, in the database's row order; each entry carries `hash`.
    std::vector<TransportPolicyEntry> GetTransportPolicyForTargets(const TargetsHash& hash);
    std::vector<TransportPolicyEntry> GetTransportPolicyForTargetsNoTransaction(CTransactionWork& work,
                                                                                const TargetsHash& hash);
    /// Fills the entry from the live policy of the uuid and its stored hash;
    /// "PolicyTransportedObjectMapperBase::ReadTransportPolicyNoTransaction:
    /// Cannot load policy." when there is none.
    void ReadTransportPolicyNoTransaction(CTransactionWork& work, const boost::uuids::uuid& policy,
                                          TransportPolicyEntry& entry);
    /// How many transported objects name the policy id.
    std::int32_t GetCountOfTransportedObjects(CTransactionWork& work, std::int32_t policyId);
    /// The static object id of the uuid; "PolicyTransportedObjectMapperBase::
    /// GetObjectIdFromObjectUuid: Cannot find object id" when it has none.
    std::int32_t GetObjectIdFromObjectUuid(CTransactionWork& work, const boost::uuids::uuid& object);
    /// The targets the policy is assigned to, in row order.
    UuidList ReadPolicyTargetUuidsNoTransaction(CTransactionWork& work, std::int32_t policyId);

    // --- Transport policy creation, update and removal --------------------
    /// Stores a new transport policy under the planned uuid and assigns it to
    /// the targets, after checking the user's use right on each of them.
    void CreateTransportPolicyForTargetsNoTransaction(CTransactionWork& work, const boost::uuids::uuid& user,
                                                      const boost::uuids::uuid& policy,
                                                      const StaticObjectData& objectData,
                                                      const PolicyData& policyData, const UuidList& targets,
                                                      StaticObjectIdentification& result,
                                                      std::int32_t& resultPolicyId);
    /// Replaces name, description and content of the stored transport policy
    /// the identification names, checked against its guard.
    void UpdateGivenTransportPolicyNoTransaction(CTransactionWork& work, const boost::uuids::uuid& user,
                                                 const StaticObjectIdentification& identification,
                                                 const StaticObjectData& objectData,
                                                 const PolicyData& policyData,
                                                 StaticObjectIdentification& result);
    /// Marks the transport policy removed and takes it off its targets.
    void RemoveGivenTransportPolicyNoTransaction(CTransactionWork& work, const boost::uuids::uuid& user,
                                                 const StaticObjectIdentification& identification);

    // --- Transport policies of transported objects ------------------------
    /// Sets each handle's transport policy uuid, fills `policies` with those
    /// policies (each once) and, when asked, gives every handle the targets
    /// of its policy split by the user's use right.
    void ReadTransportedObjectsTransportPolicies(std::vector<ModifyHandle>& handles,
                                                 const TransportPoliciesReadOptions& options,
                                                 std::vector<TransportPolicyEntry>& policies);
    void ReadTransportedObjectsTransportPoliciesNoTransaction(CTransactionWork& work,
                                                              std::vector<ModifyHandle>& handles,
                                                              const TransportPoliciesReadOptions& options,
                                                              std::vector<TransportPolicyEntry>& policies);
    void ReadTransportedObjectsTargetsInfoNoTransaction(CTransactionWork& work,
                                                        std::vector<ModifyHandle>& handles,
                                                        const boost::uuids::uuid& user,
                                                        const std::vector<TransportPolicyEntry>& policies);

protected:
    using FrameBody = std::function<void(CTransactionWork&)>;
    /// Runs `body` in a new work named `name`, repeated after deadlocks and
    /// retry requests; database errors leave translated. The body commits.
    void RunInTransaction(const std::string& name, const FrameBody& body);
    /// "PolicyTransportedObjectMapperBase::<operation>(<envelope kind name>)".
    std::string EnvelopeWorkName(const char* operation) const;

    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<CUserSecurity> m_userSecurity;
    CHierarchyMap* m_hierarchy;
    CStaticObjectChangesMapper* m_changesMapper;
    TransportedObjectTableDescription m_description;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
