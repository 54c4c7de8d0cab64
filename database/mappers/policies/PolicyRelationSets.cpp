#include <boost/uuid/uuid_io.hpp>
#include <utility>

#include "database/dal/PolicyRelationQueries.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/policies/PolicyRelation.h"

// Relations read many at a time, for the removal of the relations of many
// targets in one go.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::unordered_map<std::string, std::string> CPolicyRelationBase::GetByParents(
    CTransactionWork& work, const std::vector<std::string>& parents)
{
    return GetPolicyRelationsByParents(work, parents);
}

void CPolicyRelationBase::LoadAll(CTransactionWork& work, RelationsByUuid& relations)
{
    std::vector<std::pair<std::string, std::int32_t>> keys;
    keys.reserve(relations.size());
    for (const auto& [uuid, relation] : relations)
        keys.emplace_back(uuid, relation->relationType);

    // Only rows of the relation's own type come back; a key that is not the
    // lower-case text of a stored uuid cannot be matched and fails here.
    std::unordered_map<std::int32_t, CPolicyRelationBase*> byId;
    for (const PolicyRelationRow& row : LoadPolicyRelationRows(work, keys))
    {
        CPolicyRelationBase& relation = *relations.at(boost::uuids::to_string(row.relationUuid));
        relation.uuid = row.relationUuid;
        relation.id = row.relationId;
        relation.parentId = row.parentId;
        relation.parentUuid = row.parentUuid;
        relation.removed = row.removed != 0;
        relation.assignments.clear();
        relation.loadedAssignments.clear();
        byId[relation.id] = &relation;
    }
    if (byId.empty())
        return;

    std::vector<std::int32_t> ids;
    ids.reserve(byId.size());
    for (const auto& [id, relation] : byId)
        ids.push_back(id);
    // The loaded assignments are kept as a single load keeps them, so that
    // storing a relation removed from here hands its policies to the
    // target-hash callback.
    for (const PolicyAssociationRow& row : LoadPolicyAssociationRows(work, ids))
    {
        CPolicyRelationBase& relation = *byId.at(row.relationId);
        auto assignment = std::make_shared<CAssociatedPolicy>(
            CAssociatedPolicy{row.policyId, row.policyUuid, row.priority, row.assignmentUuid});
        relation.loadedAssignments.push_back(*assignment);
        relation.assignments.push_back(std::move(assignment));
    }

    std::vector<CDatabaseRecord*> loaded;
    loaded.reserve(byId.size());
    for (const auto& [id, relation] : byId)
        loaded.push_back(relation);
    ChangesMapperOf(work).GetObjectGuardAndObjectVersionForRecords(work, loaded);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
