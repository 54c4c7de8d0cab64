#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/StaticObject/staticobjecttype_proto.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordBatch.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/InterModuleException.h"

// Removal of the policy relations of targets: a target that is removed or
// deleted loses every policy inside the remover's work, and callers may take
// all policies off listed targets. The relation row stays, marked removed,
// without assignment rows; the policies themselves stay as they are.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Database::PolicyRelationTarget;
using Brix::Common::DataDefinition::StaticObject::StaticObjectType;

constexpr std::uint64_t kRelationNotFound = 0x400000007;

/// The relation type of a policy target's object type; 0 for an object that
/// is no policy target.
std::int32_t RelationTypeOfTarget(std::int32_t objectType)
{
    switch (objectType)
    {
        case StaticObjectType::STATIC_GROUP:
            return StaticObjectType::POLICY_TO_STATIC_GROUP_RELATION;
        case StaticObjectType::DYNAMIC_GROUP:
            return StaticObjectType::POLICY_TO_DYNAMIC_GROUP_RELATION;
        case StaticObjectType::COMPUTER:
            return StaticObjectType::POLICY_TO_COMPUTER_RELATION;
        case StaticObjectType::STAFF_USER:
            return StaticObjectType::POLICY_TO_STAFF_USER_RELATION;
        case StaticObjectType::STAFF_GROUP:
            return StaticObjectType::POLICY_TO_STAFF_USER_GROUP_RELATION;
        default:
            return 0;
    }
}

bool EndsObject(std::int32_t operation)
{
    return operation == ChangeOperation::kRemoved || operation == ChangeOperation::kDeleted;
}

/// The one-target path: reads the relation by itself and stores it removed,
/// checking the guard (-1: no check).
void RemovePolicyRelationOfTarget(CTransactionWork& work, std::int32_t relationType, const std::string& user,
                                  const std::string& target, std::int64_t guard)
{
    boost::uuids::uuid relationUuid{};
    if (!GetRelationUuidByParent(work, target, relationUuid))
        return;
    const auto relation = CPoliciesManagementMapper::CreatePolicyRecord(relationType);
    if (!relation->Load(work, relationUuid))
        throw Brix::Common::Module::CLocalizedException(
            "RemovePolicies: Specified policy relation was not found", kRelationNotFound);
    relation->removed = true;
    relation->Store(work, user, guard);
}

/// The many-target path: one read of the targets' live relations, one load
/// of all of them, and one batch per relation type, each written in one go
/// and registered with the change log in one call. A target without a live
/// relation, or whose live relation is of another type than listed, is left
/// as it is; a target listed twice stores its relation twice.
void RemovePolicyRelationsOfTargets(CTransactionWork& work, const std::vector<PolicyRelationTarget>& targets,
                                    const std::string& user)
{
    std::vector<std::string> parents;
    parents.reserve(targets.size());
    for (const PolicyRelationTarget& target : targets)
        parents.push_back(target.targetUuid.uuid());
    const auto relationOfParent = CPolicyRelationBase::GetByParents(work, parents);

    CPolicyRelationBase::RelationsByUuid relations;
    for (const PolicyRelationTarget& target : targets)
    {
        const auto found = relationOfParent.find(target.targetUuid.uuid());
        if (found == relationOfParent.end())
            continue;
        auto relation = CPoliciesManagementMapper::CreatePolicyRecord(target.relationType);
        relations.emplace(found->second, std::move(relation));
    }
    if (relations.empty())
        return;

    CPendingNotification notification(work, user);
    CPolicyRelationBase::LoadAll(work, relations);
    for (const PolicyRelationTarget& target : targets)
    {
        const auto found = relationOfParent.find(target.targetUuid.uuid());
        if (found == relationOfParent.end())
            continue;
        CPolicyRelationBase& relation = *relations.at(found->second);
        // Not loaded: the target's relation is of another type. Storing the
        // empty object would insert a new relation instead.
        if (relation.uuid.is_nil())
            continue;
        relation.removed = true;
        notification.Add<CPolicyRelationBase>(relation, target.guard);
    }
    notification.Send();
}

}  // namespace

void CPoliciesManagementMapper::RemovePoliciesByUuids(const std::vector<PolicyRelationTarget>& targets,
                                                      const std::string& user)
{
    RunInTransaction("CPoliciesManagementMapper::RemovePoliciesByUuids", nullptr,
                     [&](CTransactionWork& work)
                     {
                         RemovePolicyRelationsOfTargets(work, targets, user);
                         work.Commit();
                     });
}

void CPoliciesManagementMapper::RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t,
                                               const std::string& objectUuid, const std::string& userUuid,
                                               std::int32_t operation, std::int64_t, std::int64_t,
                                               const CDatabaseRecord&)
{
    if (!EndsObject(operation))
        return;
    const std::int32_t relationType = RelationTypeOfTarget(objectType);
    if (relationType == 0)
        return;
    RemovePolicyRelationOfTarget(work, relationType, userUuid, BinaryToUuid(objectUuid), -1);
}

void CPoliciesManagementMapper::RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                                                const std::vector<StaticObjectChange>& changes)
{
    std::vector<PolicyRelationTarget> targets;
    for (const StaticObjectChange& change : changes)
    {
        const CDatabaseRecord& record = change.record;
        const std::int32_t relationType = RelationTypeOfTarget(record.objectType);
        if (!EndsObject(change.operation) || relationType == 0)
            continue;
        PolicyRelationTarget& target = targets.emplace_back();
        target.relationType = relationType;
        target.targetUuid.set_uuid(boost::uuids::to_string(record.uuid));
    }
    if (!targets.empty())
        RemovePolicyRelationsOfTargets(work, targets, userUuid);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
