#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/policies/PoliciesAccess.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/mappers/policies/PolicyTargetResolver.h"
#include "database/mappers/policies/PolicyTransportedObjectMapperBase.h"
#include "database/transactions/TransactionWork.h"

// Transport policies created for a target set, given new content, and
// removed once they carry nothing. All three run inside the work in which
// the derived store writes the transported objects.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// An ordinary, unlocked policy.
constexpr std::int32_t kOrdinaryPolicy = -1;

/// The live policy the identification names; `failure` when there is none.
CPolicyRecord LoadGivenPolicy(
    CTransactionWork& work,
    const PolicyTransportedObjectMapperBase::StaticObjectIdentification& identification, const char* failure)
{
    CPolicyRecord record(kOrdinaryPolicy);
    if (!record.Load(work, identification.uuid().uuid()))
        throw std::runtime_error(failure);
    return record;
}

}  // namespace

void PolicyTransportedObjectMapperBase::CreateTransportPolicyForTargetsNoTransaction(
    CTransactionWork& work, const boost::uuids::uuid& user, const boost::uuids::uuid& policy,
    const StaticObjectData& objectData, const PolicyData& policyData, const UuidList& targets,
    StaticObjectIdentification& result, std::int32_t& resultPolicyId)
{
    resultPolicyId = 0;
    const std::string userText = boost::uuids::to_string(user);
    CPolicyTargetResolver::UuidMessages targetMessages;
    targetMessages.Reserve(static_cast<int>(targets.size()));
    for (const auto& target : targets)
        targetMessages.Add()->set_uuid(boost::uuids::to_string(target));
    // Only the asking user's use right on the targets matters; everything
    // after this is done as the built-in administrator.
    for (const auto& target : targetMessages)
        AuthorizeUser(*m_userSecurity, userText, target.uuid(), false, true, false);

    CPolicyRecord record(objectData.name(), objectData.description(), policyData, kOrdinaryPolicy);
    record.uuid = policy;
    record.envelopeFor = m_description.envelopeFor;
    CDatabaseRecord::ChangesMapperOf(work).CreateObjectId(work, policy, record.id);
    // The uuid was planned before the transaction: the record is new with
    // guard 0 and is logged as created.
    record.guard = 0;
    record.Store(work, kBuiltInAdministrator, 0, true);
    record.WriteUuidTo(result);
    resultPolicyId = record.id;

    CPolicyTargetResolver resolver(m_userSecurity, *m_hierarchy);
    ResolvedTargets resolved;
    resolver.ResolveTargets(targetMessages, resolved, false);
    const auto assigned =
        resolver.AssignPolicy(work, kBuiltInAdministrator, record, targetMessages, resolved);
    if (assigned.size() != targets.size())
        throw std::runtime_error(
            "PolicyTransportedObjectMapperBase::CreateTransportPolicyForTargetsNoTransaction: Some targets "
            "were "
            "not added to the policy.");
}

void PolicyTransportedObjectMapperBase::UpdateGivenTransportPolicyNoTransaction(
    CTransactionWork& work, const boost::uuids::uuid&, const StaticObjectIdentification& identification,
    const StaticObjectData& objectData, const PolicyData& policyData, StaticObjectIdentification& result)
{
    CPolicyRecord record = LoadGivenPolicy(
        work, identification,
        "PolicyTransportedObjectMapperBase::UpdateGivenTransportPolicyNoTransaction: Cannot load policy.");
    // Targets and envelope kind stay: a transport policy keeps its target
    // set for its whole life.
    record.SetContent(objectData.name(), objectData.description(), policyData);
    record.Store(work, kBuiltInAdministrator, identification.versionguard(), false);
    record.WriteUuidTo(result);
}

void PolicyTransportedObjectMapperBase::RemoveGivenTransportPolicyNoTransaction(
    CTransactionWork& work, const boost::uuids::uuid&, const StaticObjectIdentification& identification)
{
    CPolicyRecord record = LoadGivenPolicy(
        work, identification,
        "PolicyTransportedObjectMapperBase::RemoveGivenTransportPolicyNoTransaction: Cannot load policy.");
    record.removed = true;
    record.Store(work, kBuiltInAdministrator, identification.versionguard(), false);
    CPolicyTargetResolver(m_userSecurity, *m_hierarchy)
        .RemovePolicyFromRelations(work, kBuiltInAdministrator, boost::uuids::to_string(record.uuid));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
