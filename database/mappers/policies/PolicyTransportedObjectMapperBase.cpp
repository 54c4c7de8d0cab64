#include "database/mappers/policies/PolicyTransportedObjectMapperBase.h"

#include "database/mappers/policies/NotBuilt.h"

// Transport policies: finding them by target set, creating, updating and
// removing them, and reading those of transported objects.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

PolicyTransportedObjectMapperBase::PolicyTransportedObjectMapperBase(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy,
    CStaticObjectChangesMapper* changesMapper, TransportedObjectTableDescription description)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_userSecurity(std::move(userSecurity)),
      m_hierarchy(hierarchy),
      m_changesMapper(changesMapper),
      m_description(std::move(description))
{
}

PolicyTransportedObjectMapperBase::~PolicyTransportedObjectMapperBase() = default;

std::vector<PolicyTransportedObjectMapperBase::TransportPolicyEntry>
PolicyTransportedObjectMapperBase::GetTransportPolicyForTargets(const TargetsHash&)
{
    ThrowNotBuilt("PolicyTransportedObjectMapperBase::GetTransportPolicyForTargets");
}

std::vector<PolicyTransportedObjectMapperBase::TransportPolicyEntry>
PolicyTransportedObjectMapperBase::GetTransportPolicyForTargetsNoTransaction(CTransactionWork&,
                                                                             const TargetsHash&)
{
    ThrowNotBuilt("PolicyTransportedObjectMapperBase::GetTransportPolicyForTargetsNoTransaction");
}

void PolicyTransportedObjectMapperBase::ReadTransportPolicyNoTransaction(CTransactionWork&,
                                                                         const boost::uuids::uuid&,
                                                                         TransportPolicyEntry&)
{
    ThrowNotBuilt("PolicyTransportedObjectMapperBase::ReadTransportPolicyNoTransaction");
}

void PolicyTransportedObjectMapperBase::CreateTransportPolicyForTargetsNoTransaction(CTransactionWork&,
                                                                                     const std::string&,
                                                                                     NewPolicy&)
{
    ThrowNotBuilt("PolicyTransportedObjectMapperBase::CreateTransportPolicyForTargetsNoTransaction");
}

void PolicyTransportedObjectMapperBase::UpdateTransportPolicyNoTransaction(CTransactionWork&,
                                                                           const std::string&, UpdatedPolicy&)
{
    ThrowNotBuilt("PolicyTransportedObjectMapperBase::UpdateTransportPolicyNoTransaction");
}

void PolicyTransportedObjectMapperBase::RemoveTransportPolicyNoTransaction(
    CTransactionWork&, const std::string&,
    const Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification&)
{
    ThrowNotBuilt("PolicyTransportedObjectMapperBase::RemoveTransportPolicyNoTransaction");
}

void PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPolicies(
    std::vector<ModifyHandle>&, const TransportPoliciesReadOptions&, std::vector<TransportPolicyEntry>&)
{
    ThrowNotBuilt("PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPolicies");
}

void PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPoliciesNoTransaction(
    CTransactionWork&, std::vector<ModifyHandle>&, const TransportPoliciesReadOptions&,
    std::vector<TransportPolicyEntry>&)
{
    ThrowNotBuilt("PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPoliciesNoTransaction");
}

void PolicyTransportedObjectMapperBase::ReadTransportedObjectsTargetsInfoNoTransaction(
    CTransactionWork&, std::vector<ModifyHandle>&, const boost::uuids::uuid&,
    const std::vector<TransportPolicyEntry>&)
{
    ThrowNotBuilt("PolicyTransportedObjectMapperBase::ReadTransportedObjectsTargetsInfoNoTransaction");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
