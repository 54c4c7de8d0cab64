/*
 * Stores a policy under a uuid that the caller picks, and adds or takes away targets of an
 * existing policy. Both operations hand a body to RunInTransaction, which may run it more than
 * once, so each attempt must start its results afresh. Requested targets are resolved into a map
 * first, and the filtering, the removals and the audit entries look them up there by canonical
 * uuid text. The first operation writes its audit entries before the commit, the second after it.
 */
#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/dal/UuidText.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/policies/PoliciesAccess.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyAudit.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/interfaces/AuditLog.h"

// Hidden policies and the targets of one policy.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using namespace PolicyAudit;

namespace
{

constexpr std::int32_t kHidden = 0;

/// Name, description, data and product as the caller gave them; the other
/// fields of the policy data do not count.
bool SameContent(const CPolicyRecord& stored, const std::string& name, const std::string& description,
                 const CPolicyRecord::PolicyData& policyData)
{
    // A difference in any other field of the policy data alone counts as unchanged, so nothing is
    // stored for it.
    return stored.name == name && stored.description == description &&
           stored.policyData.data() == policyData.data() &&
           stored.policyData.product() == policyData.product();
}

/// The resolution entry of a target named in a request (any accepted uuid
/// spelling); none for a target that resolution passed over.
const PolicyTargetInfo* FindTarget(const ResolvedTargets& resolved, const std::string& target,
                                   std::string& canonical)
{
    // The map is keyed by lower-case hyphenated text, so a target written in upper case is parsed
    // and printed again before the lookup. Text that does not parse counts as not found. The
    // returned pointer leads into the map and must not outlive its entry.
    try
    {
        canonical = boost::uuids::to_string(ParseUuidText(target));
    }
    catch (const std::runtime_error&)
    {
        return nullptr;
    }
    const auto found = resolved.find(canonical);
    return found == resolved.end() ? nullptr : &found->second;
}

/// The targets that resolution knows; the others it passed over.
CPoliciesManagementMapper::UuidMessages KnownTargets(const CPoliciesManagementMapper::UuidMessages& targets,
                                                     const ResolvedTargets& resolved)
{
    CPoliciesManagementMapper::UuidMessages known;
    // Order and duplicates are kept; only the spelling may change.
    for (const auto& target : targets)
    {
        std::string canonical;
        if (FindTarget(resolved, target.uuid(), canonical))
            known.Add()->set_uuid(canonical);
    }
    return known;
}

/// The entries of the targets that gained (`assigned`) or lost the policy;
/// targets unknown to the resolution are passed over.
void AddTargetChangeLogs(Brix::Common::Module::IAuditLog& audit, const ResolvedTargets& resolved,
                         const std::vector<std::string>& targets, const std::string& policyName,
                         bool assigned)
{
    for (const std::string& target : targets)
    {
        std::string canonical;
        if (const PolicyTargetInfo* info = FindTarget(resolved, target, canonical))
            AddTargetChangeLog(audit, canonical, *info, policyName, assigned);
    }
}

/// Takes the policy's assignment out of the list and closes the gap behind
/// it; the last assignment leaving removes the relation.
void RemoveAssignment(CPolicyRelationBase& relation, CPolicyRelationBase::Assignments::iterator assignment)
{
    // The caller has already ruled out the end iterator, so a single entry left must be the one to
    // remove.
    if (relation.assignments.size() == 1)
    {
        relation.assignments.clear();
        relation.removed = true;
        return;
    }
    // Read before the erase, which invalidates the iterator. With priorities 1, 2 and 3, removing
    // 2 leaves 1 alone and turns 3 into 2.
    const std::int32_t priority = (*assignment)->priority;
    relation.assignments.erase(assignment);
    for (const auto& other : relation.assignments)
        if (other->priority > priority)
            --other->priority;
}

}  // namespace

// Returns whether the policy was created or its content changed. Targets that gain the policy do
// not count: with the same content they are still assigned, but the result is false.
bool CPoliciesManagementMapper::CreateOrModifyHiddenPolicyWithTargets(
    IAuditLog& audit, const std::string& user, const Uuid& policy, const StaticObjectData& objectData,
    const PolicyData& policyData, const UuidMessages& targets, StaticObjectIdentification& identification)
{
    const std::string& uuid = policy.uuid();
    bool changed = false;
    RunInTransaction(
        "CPoliciesManagementMapper::CreateOrModifyHiddenPolicyWithTargets", &audit,
        [&](CTransactionWork& work)
        {
            CPolicyRecord stored;
            const bool found = stored.Load(work, uuid);
            // A stored policy is checked for use and write on itself. For a new uuid the same
            // rights are asked on the policies feature, as there is no policy yet to hold them.
            AuthorizeUser(user, found ? uuid : std::string(kPoliciesAccessObject), false, true, true);
            CPolicyRecord created(objectData.name(), objectData.description(), policyData, kHidden);
            CPolicyRecord* chosen = &stored;
            // Set in each attempt, because an earlier one may have left it false.
            changed = true;
            if (!found)
            {
                // Created under the caller's uuid rather than a random one.
                audit.AddLog(kPolicyDomain, uuid, kCreatedAction, std::string());
                created.uuid = ParseUuidText(uuid);
                CDatabaseRecord::ChangesMapperOf(work).CreateObjectId(work, created.uuid, created.id);
                created.guard = 0;
                created.Store(work, user, 0, true);
                audit.AddDetailToLastLog(PolicyAuditDetail(kCreatedMessage, {created.name}));
                chosen = &created;
            }
            else if (SameContent(stored, objectData.name(), objectData.description(), policyData))
            {
                changed = false;
            }
            else
            {
                // A different product makes SameContent false, so the case arrives here; the
                // exception leaves the work uncommitted.
                if (stored.policyData.product() != policyData.product())
                    throw std::runtime_error("Cannot change type of policy");
                audit.AddLog(kPolicyDomain, uuid, kModifiedAction, std::string());
                stored.SetContent(objectData.name(), objectData.description(), policyData);
                stored.Store(work, user, stored.guard);
                audit.AddDetailToLastLog(PolicyAuditDetail(kDataChangedMessage, {stored.name}));
            }
            ResolvedTargets resolved;
            ResolvePolicyTargets(targets, resolved, false);
            // Runs in all three cases, also when the content is unchanged.
            const auto gained =
                AssignPolicyToTargets(work, user, *chosen, KnownTargets(targets, resolved), resolved);
            AddTargetChangeLogs(audit, resolved, gained, chosen->name, true);
            chosen->WriteUuidTo(identification);
            work.Commit();
        });
    return changed;
}

// Additions are handled before removals, in one transaction. With apply false no relation is
// stored, but both lists are still filled and audited.
void CPoliciesManagementMapper::ModifyPolicyTargets(IAuditLog& audit, const std::string& user,
                                                    const Uuid& policy, const UuidMessages& addedTargets,
                                                    const UuidMessages& removedTargets,
                                                    bool skipUnknownTargets, bool apply)
{
    const std::string& uuid = policy.uuid();
    AuthorizeUser(user, uuid, false, true, false);
    std::string policyName;
    ResolvedTargets resolved;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    RunInTransaction(
        "CPoliciesManagementMapper::ModifyPolicyTargets", nullptr,
        [&](CTransactionWork& work)
        {
            // A repeated attempt would otherwise append to the lists of the failed one and audit
            // the same target twice.
            resolved.clear();
            added.clear();
            removed.clear();
            CPolicyRecord record;
            if (!record.Load(work, uuid))
                ThrowNotAuthorizedForObject(user, uuid);
            policyName = record.name;

            ResolvePolicyTargets(addedTargets, resolved, skipUnknownTargets);
            // Without apply every requested target counts as added, even one that already has the
            // policy; one that did not resolve drops out later in AddTargetChangeLogs.
            if (apply)
                added =
                    AssignPolicyToTargets(work, user, record, KnownTargets(addedTargets, resolved), resolved);
            else
                for (const auto& target : addedTargets)
                    added.push_back(target.uuid());

            ResolvePolicyTargets(removedTargets, resolved, skipUnknownTargets);
            for (const auto& message : removedTargets)
            {
                const std::string& target = message.uuid();
                // Only a target that resolution passed over has no entry.
                std::string canonical;
                const PolicyTargetInfo* info = FindTarget(resolved, target, canonical);
                if (info == nullptr)
                    continue;
                // Each removed target needs the use right as well. One refusal throws and undoes
                // the whole call, additions included.
                AuthorizeUser(user, target, false, true, false);
                const auto relation = CreatePolicyRecord(info->relationType);
                boost::uuids::uuid relationUuid{};
                if (!GetRelationUuidByParent(work, canonical, relationUuid))
                    continue;
                // A relation whose uuid was found but which does not load is an error, unlike a
                // target without a relation, which is skipped.
                if (!relation->Load(work, relationUuid))
                    throw std::runtime_error("ModifyPolicyTargets: Failed to load policy relation");
                const auto assignment =
                    std::find_if(relation->assignments.begin(), relation->assignments.end(),
                                 [&](const auto& candidate) { return candidate->policyId == record.id; });
                // A target that does not hold the policy stays out of the removed list and so gets
                // no audit entry.
                if (assignment == relation->assignments.end())
                    continue;
                if (apply)
                {
                    // Store follows even when the last assignment has gone, since it has to carry
                    // the removed mark set here.
                    RemoveAssignment(*relation, assignment);
                    relation->Store(work, user, relation->guard);
                }
                removed.push_back(target);
            }
            work.Commit();
        });
    // Only a committed change is audited.
    AddTargetChangeLogs(audit, resolved, added, policyName, true);
    // These names keep the spelling of the request; the lookup brings them to canonical form
    // again.
    AddTargetChangeLogs(audit, resolved, removed, policyName, false);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
