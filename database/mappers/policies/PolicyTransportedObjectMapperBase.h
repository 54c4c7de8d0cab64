#pragma once

#include <cstdint>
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
/// and removes those policies.
class PolicyTransportedObjectMapperBase
{
public:
    using TransportPolicyEntry = Brix::Common::Database::TransportPolicyEntry;
    using TransportPoliciesReadOptions = Brix::Common::Database::TransportPoliciesReadOptions;
    using TargetsHash = Brix::Common::Policies::TargetsHash;
    using ModifyHandle = Brix::Common::Policies::PolicyTransportedObjectModifyHandle;

    PolicyTransportedObjectMapperBase(DatabaseType databaseType,
                                      std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                      std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy,
                                      CStaticObjectChangesMapper* changesMapper,
                                      TransportedObjectTableDescription description);
    virtual ~PolicyTransportedObjectMapperBase();

    // --- Transport policies of a target set -------------------------------
    std::vector<TransportPolicyEntry> GetTransportPolicyForTargets(const TargetsHash& hash);
    std::vector<TransportPolicyEntry> GetTransportPolicyForTargetsNoTransaction(CTransactionWork& work,
                                                                                const TargetsHash& hash);
    void ReadTransportPolicyNoTransaction(CTransactionWork& work, const boost::uuids::uuid& policy,
                                          TransportPolicyEntry& entry);

    // --- Transport policy creation, update and removal --------------------
    using NewPolicy = Brix::Common::Policies::NewTransportPolicyInOut<
        Brix::Common::Policies::PolicyTransportedExclusionData>;
    using UpdatedPolicy = Brix::Common::Policies::UpdatedTransportPolicyInOut<
        Brix::Common::Policies::PolicyTransportedExclusionData>;
    void CreateTransportPolicyForTargetsNoTransaction(CTransactionWork& work, const std::string& user,
                                                      NewPolicy& policy);
    void UpdateTransportPolicyNoTransaction(CTransactionWork& work, const std::string& user,
                                            UpdatedPolicy& policy);
    void RemoveTransportPolicyNoTransaction(
        CTransactionWork& work, const std::string& user,
        const Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& policy);

    // --- Transport policies of transported objects ------------------------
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
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<CUserSecurity> m_userSecurity;
    CHierarchyMap* m_hierarchy;
    CStaticObjectChangesMapper* m_changesMapper;
    TransportedObjectTableDescription m_description;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
