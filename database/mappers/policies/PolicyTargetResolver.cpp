/*
 * Looks up what each target of a policy is in the access hierarchy and appends a policy to the
 * relations of many targets. Resolution comes first and fills a map keyed by uuid text;
 * AssignPolicy then takes the relation type and target id from that map instead of asking the
 * hierarchy again. An existing relation gets the policy after its present ones, and a target
 * without a relation gets a new one. The rows are written in the caller's work, which is not
 * committed here.
 */
#include "database/mappers/policies/PolicyTargetResolver.h"

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <mutex>
#include <stdexcept>

#include "database/dal/UuidText.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/policies/PoliciesAccess.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// These values select the record class in CreatePolicyRecord and must match the types that the
// relation classes pass to their base.
constexpr std::int32_t kStaticGroupRelation = 81;
constexpr std::int32_t kDynamicGroupRelation = 82;
constexpr std::int32_t kComputerRelation = 83;

/// The empty text names the nil uuid; any other text must parse.
boost::uuids::uuid ReadTargetUuid(const std::string& text)
{
    return text.empty() ? boost::uuids::uuid{} : ParseUuidText(text);
}

/// The highest priority of the list plus one; 1 for an empty list.
std::int32_t NextPriority(const CPolicyRelationBase::Assignments& assignments)
{
    // Starting from 0 gives 1 for an empty list. Priorities 1, 2 and 5 give 6: gaps are not
    // filled, so the new policy ranks behind all present ones.
    std::int32_t highest = 0;
    for (const auto& assignment : assignments)
        highest = std::max(highest, assignment->priority);
    return highest + 1;
}

}  // namespace

// The hierarchy is kept by reference and must outlive the resolver, while the user security is
// shared.
CPolicyTargetResolver::CPolicyTargetResolver(std::shared_ptr<CUserSecurity> userSecurity,
                                             CHierarchyMap& hierarchy)
    : m_userSecurity(std::move(userSecurity)),
      m_hierarchy(hierarchy),
      m_random(Brix::Common::Library::Random::MakeSharedRandomGenerator())
{
}

CPolicyTargetResolver::~CPolicyTargetResolver() = default;

void CPolicyTargetResolver::ResolveTargets(const UuidMessages& targets, ResolvedTargets& resolved,
                                           bool skipUnknown)
{
    for (const auto& target : targets)
        ResolveTarget(ReadTargetUuid(target.uuid()), resolved, skipUnknown);
}

void CPolicyTargetResolver::ResolveTargetUuids(const std::vector<boost::uuids::uuid>& targets,
                                               ResolvedTargets& resolved, bool skipUnknown)
{
    for (const auto& target : targets)
        ResolveTarget(target, resolved, skipUnknown);
}

void CPolicyTargetResolver::ResolveTarget(const boost::uuids::uuid& target, ResolvedTargets& resolved,
                                          bool skipUnknown)
{
    const std::string key = boost::uuids::to_string(target);
    PolicyTargetInfo info;
    // Computers are asked first, so a uuid is looked up among the groups only when no computer has
    // it.
    if (const auto computer = m_hierarchy.GetComputer(target))
    {
        info.targetId = computer->id;
        info.name = computer->computer_name;
        info.path = GetGroupPath(m_hierarchy, computer->parent_uuid);
        info.relationType = kComputerRelation;
    }
    else if (const auto group = m_hierarchy.GetGroup(target))
    {
        info.targetId = group->id;
        info.name = group->group_name;
        info.path = GetGroupPath(m_hierarchy, group->parent_uuid);
        info.relationType =
            CHierarchyMap::IsDynamic(group->objectType) ? kDynamicGroupRelation : kStaticGroupRelation;
    }
    else
    {
        // A skipped target leaves no entry in the map, so it must not be passed on to
        // AssignPolicy, whose lookup throws for a missing key.
        if (skipUnknown)
            return;
        throw Brix::Common::Security::CSecurityException("Unable to access target " + key);
    }
    // An entry already under this key stays; a target listed twice yields one entry.
    resolved.emplace(key, std::move(info));
}

// Expects each target's text to be a key of the resolved map exactly as written, in lower case
// with dashes. Targets are handled one after the other, and an exception at one of them ends the
// call without an answer.
std::vector<std::string> CPolicyTargetResolver::AssignPolicy(CTransactionWork& work,
                                                             const std::string& actingUser,
                                                             const CPolicyRecord& policy,
                                                             const UuidMessages& targets,
                                                             const ResolvedTargets& resolved)
{
    std::vector<std::string> assigned;
    for (const auto& target : targets)
    {
        const std::string& text = target.uuid();
        AuthorizeUser(*m_userSecurity, actingUser, text, false, true, false);
        const PolicyTargetInfo& info = resolved.at(text);

        // A fresh record for each target, of the class that fits its type; it is either loaded
        // from the existing relation or stored as a new one.
        const auto relation = CPoliciesManagementMapper::CreatePolicyRecord(info.relationType);
        auto assignment = std::make_shared<CPolicyRelationBase::CAssociatedPolicy>();
        assignment->policyId = policy.id;
        assignment->policyUuid = policy.uuid;
        // Gives this assignment an identity of its own, separate from the policy and the relation.
        const auto random = m_random->GenerateUuid();
        std::copy(random.begin(), random.end(), assignment->assignmentUuid.begin());

        boost::uuids::uuid relationUuid{};
        if (GetRelationUuidByParent(work, text, relationUuid))
        {
            // The load looks for the relation type found by resolution, so a relation stored under
            // another type is not loaded and ends here.
            if (!relation->Load(work, relationUuid, false))
                throw std::runtime_error("ModifyPolicyTargets: Failed to load policy relation");
            const bool holdsPolicy =
                std::any_of(relation->assignments.begin(), relation->assignments.end(),
                            [&](const auto& existing) { return existing->policyId == policy.id; });
            // Nothing is stored and the target is left out of the answer, which lists only targets
            // that received the policy now.
            if (holdsPolicy)
                continue;
            assignment->priority = NextPriority(relation->assignments);
            relation->assignments.push_back(std::move(assignment));
            // Passes the guard the record holds after its load, where a new relation passes -1.
            relation->Store(work, actingUser, relation->guard);
        }
        else
        {
            assignment->priority = 1;
            relation->assignments.push_back(std::move(assignment));
            // Only a new relation needs its target filled in; a loaded one has both fields from
            // its row.
            relation->parentUuid = ParseUuidText(text);
            relation->parentId = info.targetId;
            relation->Store(work, actingUser, -1);
        }
        assigned.push_back(text);
    }
    return assigned;
}

std::string GetGroupPath(CHierarchyMap& hierarchy, const boost::uuids::uuid& group)
{
    // Held over both the loading and the walk up the groups, so the path is built under one lock.
    // The mutex is taken here, so callers do not need to lock it first.
    std::unique_lock busy(hierarchy.hierarchyMutex);
    hierarchy.LazyLoadHierarchy();
    return CStaticGroupsManagementMapper::BuildGroupPath(hierarchy, group);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
