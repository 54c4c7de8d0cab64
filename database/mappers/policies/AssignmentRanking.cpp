/*
 * Moves one policy assignment to another priority among the assignments of its target. A
 * transaction reads the relations with their assignments, finds the wanted one by uuid, checks the
 * user's rights on its policy and its target, and reorders the list in memory. No priority is
 * written here: once that transaction has committed, the policies go to SetPolicies in their new
 * order, along with the relation's guard.
 */
#include "database/mappers/policies/AssignmentRanking.h"

#include <fmt/format.h>
#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <optional>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/UuidText.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/SecurityException.h"

// The ranking of one assignment among the assignments of its target.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr int kMaxLongSize = 32768;

// The column order is a contract with GetAllPolicyRelationsAssociatedWithPolicy, which reads by
// position. The sort is needed as well, because that method groups only adjacent rows into one
// relation.
std::string RelationsQuery(DatabaseType type)
{
    const char* columns =
        "SELECT\n"
        "relation_id,\n"
        "relation_uuid,\n"
        "relation_type,\n"
        "parent_id,\n"
        "parent_uuid,\n"
        "removed,\n"
        "policy_uuid,\n"
        "policy_id,\n"
        "priority,\n"
        "assignment_uuid\n";
    switch (type)
    {
        case DatabaseType::MSSQL:
            return std::string(columns) + "FROM dbo.vw_policies_associations_relations\nORDER BY relation_id";
        case DatabaseType::MySQL:
            return std::string(columns) + "FROM vw_policies_associations_relations\nORDER BY relation_id";
    }
    throw std::runtime_error("GetAllPolicyRelationsAssociatedWithPolicy: Unknown database type " +
                             std::to_string(static_cast<int>(type)));
}

}  // namespace

// Returns false and leaves the list alone when the priority is unchanged. On a move only the
// position changes; the priority fields keep their old numbers, so the new order lives in the list
// alone.
bool MoveAssignment(CPolicyRelationBase::Assignments& assignments,
                    const std::shared_ptr<CPolicyRelationBase::CAssociatedPolicy>& assignment,
                    std::int32_t priority)
{
    const std::int32_t current = assignment->priority;
    if (priority == current)
        return false;
    // Removes by pointer identity, so the argument must be the same object the list holds. It must
    // not be a reference to the list's own element, which the erase would overwrite; the caller
    // passes a separate shared_ptr.
    std::erase(assignments, assignment);
    // The query does not order assignments within a relation, so they are sorted here; equal
    // priorities keep their read order.
    std::stable_sort(assignments.begin(), assignments.end(),
                     [](const auto& left, const auto& right) { return left->priority < right->priority; });
    // Moving down goes behind the entry that holds the wanted priority, moving up goes before it.
    // With A1 B2 C3 D4, A to 3 gives B C A D, and D to 2 gives A D B C. A priority above all
    // others finds no entry and puts the assignment last.
    const auto place = current < priority
                           ? std::find_if(assignments.begin(), assignments.end(),
                                          [&](const auto& other) { return other->priority > priority; })
                           : std::find_if(assignments.begin(), assignments.end(),
                                          [&](const auto& other) { return other->priority >= priority; });
    assignments.insert(place, assignment);
    return true;
}

// Builds one record per relation from a result that has one row per assignment, then adds each
// relation's guard and version from the change log.
std::vector<std::shared_ptr<CPolicyRelationBase>>
CPoliciesManagementMapper::GetAllPolicyRelationsAssociatedWithPolicy(CTransactionWork& work)
{
    std::vector<std::shared_ptr<CPolicyRelationBase>> relations;
    {
        const std::string sql = RelationsQuery(work.GetDatabaseType());
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
        while (!stream.eof())
        {
            // Each row's ten columns must be read in full, including the relation columns that
            // repeat, or the next read would start in the middle of a row.
            const std::int32_t relationId = ReadInt32(stream);
            const boost::uuids::uuid relationUuid = ReadUuid(stream);
            const std::int32_t relationType = ReadInt32(stream);
            const std::int32_t parentId = ReadInt32(stream);
            const boost::uuids::uuid parentUuid = ReadUuid(stream);
            const bool removed = ReadInt32(stream) != 0;
            // A new uuid starts a new relation: rows R1, R1, R2 give two records with two and one
            // assignments.
            if (relations.empty() || relations.back()->uuid != relationUuid)
            {
                auto relation = CreatePolicyRecord(relationType);
                relation->id = relationId;
                relation->uuid = relationUuid;
                relation->parentId = parentId;
                relation->parentUuid = parentUuid;
                relation->removed = removed;
                relations.push_back(std::move(relation));
            }
            auto assignment = std::make_shared<CPolicyRelationBase::CAssociatedPolicy>();
            assignment->policyUuid = ReadUuid(stream);
            assignment->policyId = ReadInt32(stream);
            assignment->priority = ReadInt32(stream);
            assignment->assignmentUuid = ReadUuid(stream);
            relations.back()->assignments.push_back(std::move(assignment));
        }
    }
    // The stream's block has ended by now, so these lookups do not share the connection with an
    // open result.
    auto& changes = CDatabaseRecord::ChangesMapperOf(work);
    for (const auto& relation : relations)
    {
        std::uint32_t version = 0;
        changes.GetObjectGuardAndObjectVersion(work, relation->uuid, relation->guard, version);
        relation->objectVersion = static_cast<std::int32_t>(version);
    }
    return relations;
}

void CPoliciesManagementMapper::UpdatePolicyAssignmentRanking(IAuditLog& audit, const std::string& user,
                                                              const std::string& assignment,
                                                              std::int32_t priority)
{
    bool changed = false;
    std::int32_t relationType = 0;
    std::int64_t relationGuard = -1;
    Uuid target;
    UuidMessages reordered;
    RunInTransaction(
        "CPoliciesManagementMapper::UpdatePolicyAssignmentRanking", nullptr,
        [&](CTransactionWork& work)
        {
            // Reset on entry, so that if the body is run again, policies listed by the failed pass
            // do not appear twice.
            changed = false;
            reordered.Clear();
            const auto relations = GetAllPolicyRelationsAssociatedWithPolicy(work);
            // Parsed at the first comparison: a malformed text fails only
            // where there is an assignment to compare it with.
            std::optional<boost::uuids::uuid> wanted;
            std::shared_ptr<CPolicyRelationBase> relation;
            std::shared_ptr<CPolicyRelationBase::CAssociatedPolicy> moved;
            for (const auto& candidate : relations)
            {
                for (const auto& entry : candidate->assignments)
                {
                    // Empty text stands for the nil uuid and is not parsed.
                    if (!wanted)
                        wanted = assignment.empty() ? boost::uuids::uuid{} : ParseUuidText(assignment);
                    if (entry->assignmentUuid == *wanted)
                    {
                        relation = candidate;
                        moved = entry;
                        break;
                    }
                }
                // The inner break leaves only the assignment loop; this one ends the search at the
                // first match.
                if (moved)
                    break;
            }
            // An unknown assignment is reported with the same exception type as denied access, not
            // as a missing object.
            if (!moved)
                throw Brix::Common::Security::CSecurityException(
                    fmt::format("User {} is not authorized to access object {}", user, assignment));
            // Both checks come before the move. Their results are not used, so a refusal can stop
            // the method only by an exception.
            AuthorizeUser(user, boost::uuids::to_string(moved->policyUuid), false, true, false);
            AuthorizeUser(user, boost::uuids::to_string(relation->parentUuid), false, true, false);

            changed = MoveAssignment(relation->assignments, moved, priority);
            // Lists all policies of the target, not just the moved one, because their sequence is
            // what carries the new ranking.
            if (changed)
                for (const auto& entry : relation->assignments)
                    reordered.Add()->set_uuid(boost::uuids::to_string(entry->policyUuid));
            relationType = relation->relationType;
            relationGuard = relation->guard;
            target.set_uuid(boost::uuids::to_string(relation->parentUuid));
            work.Commit();
        });
    // An unchanged priority ends here without calling SetPolicies, though the rights were still
    // checked.
    if (!changed)
        return;
    std::int64_t ignored = 0;
    // Runs outside the transaction above, so the order and the guard both come from that earlier
    // read and belong together.
    SetPolicies(audit, relationType, user, target, relationGuard, reordered, ignored);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
