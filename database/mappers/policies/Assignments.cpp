/*
 * Reads and replaces the ranked list of policies assigned to one target, each call in a single
 * transaction. The public methods only choose a numeric relation type and hand over to GetPolicies
 * or SetPolicies. A replace resolves the target record, finds or creates the relation under it,
 * rebuilds the list from retained and requested policies and stores it with a guard. Position in
 * the rebuilt list decides the priority, counted from 1, and policies are compared by their
 * canonical uuid text. The guard that a read returns can be passed back as the expected guard of a
 * replace.
 */
#include <fmt/format.h>
#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "database/dal/PolicyTargetsHash.h"
#include "database/dal/UuidText.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/UserSecurity.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyAudit.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/mappers/policies/PolicyTargetResolver.h"
#include "database/staff/StaffUser.h"
#include "database/staff/StaffUserGroup.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "kernel/module/EmptyAuditLog.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

// The assignments of one target: reading its ranked list and replacing it.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CSecurityException;
using Assignment = std::shared_ptr<CPolicyRelationBase::CAssociatedPolicy>;

// Refusal code shared by reading and replacing, for a relation uuid that the lookup by parent
// returned but whose record does not load.
constexpr std::uint64_t kRelationNotFound = 0x400000007;

/// What an assignment change needs to know of its target.
struct TargetRecord
{
    // Becomes the parent id of a newly created relation and the id in the audit target.
    std::int32_t id = 0;
    std::string name;
    /// The group whose path the audit texts name.
    boost::uuids::uuid parent{};
};

// Loads one kind of record and copies what an assignment change needs into the target. The record
// comes by value, so a caller can pass one set up beforehand, such as a CGroup of a given kind.
// The id member has the same name in the kinds used here, while name and parent are spelled
// differently, which is why the read callable copies those. On false the target is left untouched.
template <class Record, class Read>
bool LoadTargetAs(CTransactionWork& work, Record record, const std::string& uuid, TargetRecord& target,
                  Read read)
{
    if (!record.Load(work, uuid))
        return false;
    target.id = record.id;
    read(record, target);
    return true;
}

/// Loads the target record of the relation type by uuid text, removed ones
/// excluded; throws the localized refusal of the kind when there is none.
TargetRecord LoadTarget(CTransactionWork& work, std::int32_t relationType, const std::string& uuid)
{
    TargetRecord target;
    const auto group = [](const CGroup& record, TargetRecord& into)
    {
        into.name = record.group_name;
        into.parent = record.parent_uuid;
    };
    // Generic because CStaffUser and CStaffUserGroup are separate types that share the member
    // names read here.
    const auto staff = [](const auto& record, TargetRecord& into)
    {
        into.name = record.name;
        into.parent = record.parentUuid;
    };
    // The cases match the relation types that the public methods pass. A further type needs its
    // own case, or replacing its list ends in the logic_error below; reading a list does not come
    // through this switch.
    switch (relationType)
    {
        case 81:
            if (!LoadTargetAs(work, CGroup(CGroup::kStaticGroup), uuid, target, group))
                throw CLocalizedException("SetPolicies: Referenced static group was not found", 0x400000018);
            break;
        case 82:
            if (!LoadTargetAs(work, CGroup(CGroup::kDynamicGroup), uuid, target, group))
                throw CLocalizedException("SetPolicies: Referenced dynamic group was not found", 0x400000005);
            break;
        case 83:
            if (!LoadTargetAs(work, CComputer(), uuid, target,
                              [](const CComputer& record, TargetRecord& into)
                              {
                                  into.name = record.computer_name;
                                  into.parent = record.parent_uuid;
                              }))
                throw CLocalizedException("SetPolicies: Referenced computer was not found", 0x400000017);
            break;
        case 84:
            if (!LoadTargetAs(work, CStaffUser(), uuid, target, staff))
                throw CLocalizedException("SetPolicies: Referenced staff user was not found", 0x400000020);
            break;
        case 85:
            if (!LoadTargetAs(work, CStaffUserGroup(), uuid, target, staff))
                throw CLocalizedException("SetPolicies: Referenced staff user group was not found",
                                          0x40000001F);
            break;
        default:
            throw std::logic_error("LoadTarget: relation type without target record");
    }
    return target;
}

/// The canonical lower-case form of a uuid text; a text that is no uuid is
/// kept as it is (it names no policy).
std::string PolicyKey(const std::string& text)
{
    // Lookups and duplicate checks compare these texts, so the spelling has to be uniform: one
    // uuid written in upper case and again in lower case gives the same key. Only runtime_error is
    // caught; an exception of another kind leaves the function.
    try
    {
        return boost::uuids::to_string(ParseUuidText(text));
    }
    catch (const std::runtime_error&)
    {
        return text;
    }
}

// Does not return, so the code after a failed load may rely on the policy being there.
[[noreturn]] void ThrowNotAuthorized(const std::string& user, const std::string& object)
{
    throw CSecurityException(fmt::format("User {} is not authorized to access object {}", user, object));
}

}  // namespace

// The methods from here to GetPolicies differ only in the relation type: 81 for static groups, 82
// for dynamic groups, 83 for computers, 84 for staff users and 85 for staff user groups.
// LoadTarget uses the same numbers, so both places must change together.
void CPoliciesManagementMapper::GetStaticGroupPolicies(const std::string& user, const Uuid& target,
                                                       std::int64_t& guard, UuidMessages& policies)
{
    GetPolicies(81, user, target, guard, policies);
}

void CPoliciesManagementMapper::SetStaticGroupPolicies(IAuditLog& audit, const std::string& user,
                                                       const Uuid& target, std::int64_t expectedGuard,
                                                       const UuidMessages& policies, std::int64_t& guard)
{
    SetPolicies(audit, 81, user, target, expectedGuard, policies, guard);
}

void CPoliciesManagementMapper::SetStaffUserGroupPolicies(IAuditLog& audit, const std::string& user,
                                                          const Uuid& target, std::int64_t expectedGuard,
                                                          const UuidMessages& policies, std::int64_t& guard)
{
    SetPolicies(audit, 85, user, target, expectedGuard, policies, guard);
}

void CPoliciesManagementMapper::GetStaffUserGroupPolicies(const std::string& user, const Uuid& target,
                                                          std::int64_t& guard, UuidMessages& policies)
{
    GetPolicies(85, user, target, guard, policies);
}

void CPoliciesManagementMapper::GetDynamicGroupPolicies(const std::string& user, const Uuid& target,
                                                        std::int64_t& guard, UuidMessages& policies)
{
    GetPolicies(82, user, target, guard, policies);
}

void CPoliciesManagementMapper::SetDynamicGroupPolicies(IAuditLog& audit, const std::string& user,
                                                        const Uuid& target, std::int64_t expectedGuard,
                                                        const UuidMessages& policies, std::int64_t& guard)
{
    SetPolicies(audit, 82, user, target, expectedGuard, policies, guard);
}

void CPoliciesManagementMapper::GetComputerPolicies(const std::string& user, const Uuid& target,
                                                    std::int64_t& guard, UuidMessages& policies)
{
    GetPolicies(83, user, target, guard, policies);
}

void CPoliciesManagementMapper::SetComputerPolicies(IAuditLog& audit, const std::string& user,
                                                    const Uuid& target, std::int64_t expectedGuard,
                                                    const UuidMessages& policies, std::int64_t& guard)
{
    SetPolicies(audit, 83, user, target, expectedGuard, policies, guard);
}

void CPoliciesManagementMapper::GetStaffUserPolicies(const std::string& user, const Uuid& target,
                                                     std::int64_t& guard, UuidMessages& policies)
{
    GetPolicies(84, user, target, guard, policies);
}

void CPoliciesManagementMapper::SetStaffUserPolicies(IAuditLog& audit, const std::string& user,
                                                     const Uuid& target, std::int64_t expectedGuard,
                                                     const UuidMessages& policies, std::int64_t& guard)
{
    SetPolicies(audit, 84, user, target, expectedGuard, policies, guard);
}

// Finds the relation by the target's uuid alone; the relation type only selects the record class
// that loads it. The target record itself is not loaded, so once authorization has let the call
// through, a missing relation is an empty result and not an error.
void CPoliciesManagementMapper::GetPolicies(std::int32_t relationType, const std::string& user,
                                            const Uuid& target, std::int64_t& guard, UuidMessages& policies)
{
    RunInTransaction("CPoliciesManagementMapper::GetPolicies", nullptr,
                     [&](CTransactionWork& work)
                     {
                         AuthorizeUser(user, target.uuid(), true, false, false);
                         // Reset before the lookup, so that a target without relation answers
                         // guard 0 and an empty list whatever the caller passed in.
                         guard = 0;
                         policies.Clear();
                         boost::uuids::uuid relationUuid{};
                         if (GetRelationUuidByParent(work, target.uuid(), relationUuid))
                         {
                             const auto relation = CreatePolicyRecord(relationType);
                             if (!relation->Load(work, relationUuid, false))
                                 throw CLocalizedException(
                                     "GetPolicies: Specified policy relation was not found",
                                     kRelationNotFound);
                             guard = relation->guard;
                             // The order of the loaded list is the only ranking the caller gets;
                             // the priority numbers are not returned.
                             for (const auto& assignment : relation->assignments)
                                 policies.Add()->set_uuid(boost::uuids::to_string(assignment->policyUuid));
                         }
                         work.Commit();
                     });
}

// The given list is the whole new order, not a set of changes: an assigned policy missing from it
// is dropped, unless the user may not use that policy. The creation of a missing relation belongs
// to the same transaction as the final store.
void CPoliciesManagementMapper::SetPolicies(IAuditLog& audit, std::int32_t relationType,
                                            const std::string& user, const Uuid& target,
                                            std::int64_t expectedGuard, const UuidMessages& policies,
                                            std::int64_t& guard)
{
    RunInTransaction(
        kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            const auto hashes = GetPolicyUpdateTargetsHashCallback(work);
            // With an empty audit log the entries are skipped, and so is loading each dropped
            // policy just to learn its name.
            const bool writesAudit = !Brix::Common::Module::IsEmptyAuditLog(audit);
            const std::string& targetText = target.uuid();

            // Has to come first: its parent gives the group path for the audit, and its id links a
            // new relation to the target.
            const TargetRecord targetRecord = LoadTarget(work, relationType, targetText);
            const std::string targetPath = GetGroupPath(*m_hierarchy, targetRecord.parent);
            AuthorizeUser(user, targetText, false, true, false);

            const auto relation = CreatePolicyRecord(relationType);
            std::int64_t storeGuard = -1;
            boost::uuids::uuid relationUuid{};
            if (GetRelationUuidByParent(work, targetText, relationUuid))
            {
                if (!relation->Load(work, relationUuid, false))
                    throw CLocalizedException("SetPolicies: Specified policy relation was not found",
                                              kRelationNotFound);
                // An expected guard of 0, which is what GetPolicies reports for a target without
                // relation, is passed on as -1. Any other value goes to the store unchanged, so 7
                // stays 7.
                storeGuard = expectedGuard == 0 ? -1 : expectedGuard;
            }
            else
            {
                // A new relation is stored once without assignments. The guard this leaves in the
                // record is the one handed to the final store, and the caller's expected guard
                // plays no part.
                relation->parentUuid = ParseUuidText(targetText);
                relation->parentId = targetRecord.id;
                relation->Store(work, user, -1);
                storeGuard = relation->guard;
            }

            // One description serves the entries of this call for added and dropped policies
            // alike.
            const PolicyTargetInfo auditTarget{targetRecord.id, targetRecord.name, targetPath, relationType};

            // Assignments of policies the user may not use stay first, in
            // their stored order; the request cannot move or drop them.
            std::unordered_map<std::string, Assignment> existing;
            // Keys of the kept assignments alone. The audit step needs them apart from the
            // requested ones, so that a kept policy the request does not name is not logged as
            // dropped.
            std::unordered_set<std::string> retained;
            // Keys that already have their place in the new list. It starts with the kept ones, so
            // a request that names a kept policy is skipped and cannot rank it anew.
            std::unordered_set<std::string> seen;
            CPolicyRelationBase::Assignments kept;
            for (const auto& assignment : relation->assignments)
            {
                const std::string key = boost::uuids::to_string(assignment->policyUuid);
                // Should a policy be listed twice, emplace leaves the first assignment in the map,
                // and that is the one a request for it reuses.
                existing.emplace(key, assignment);
                if (!m_userSecurity->IsUserAuthorized(user, key, false, true, false))
                {
                    kept.push_back(assignment);
                    // Taken after the push, so the first kept assignment gets 1. Gaps close as
                    // well: kept assignments with the stored priorities 2 and 5 become 1 and 2.
                    assignment->priority = static_cast<std::int32_t>(kept.size());
                    retained.insert(key);
                    seen.insert(key);
                }
            }
            // The new list starts as the kept assignments, and the previous one survives for the
            // audit of drops. Both share the assignment objects, so oldList shows changed
            // priorities too; only its policy uuids are read later.
            const CPolicyRelationBase::Assignments oldList = std::exchange(relation->assignments, kept);

            // The keys the request names, including repeated ones and those of kept policies.
            std::unordered_set<std::string> requested;
            for (const auto& policyUuid : policies)
            {
                const std::string key = PolicyKey(policyUuid.uuid());
                requested.insert(key);
                if (!seen.insert(key).second)
                    continue;
                // Continues after what is already placed. With two kept assignments and the
                // request A, B, A, policy A gets 3 and B gets 4; the second A was skipped above
                // and uses up no number.
                const auto priority = static_cast<std::int32_t>(relation->assignments.size() + 1);
                if (const auto found = existing.find(key); found != existing.end())
                {
                    // The stored assignment object is reused, so it keeps its own assignment uuid
                    // and only its rank changes. Its policy passed the authorization check in the
                    // first loop, otherwise its key would have been in seen.
                    found->second->priority = priority;
                    relation->assignments.push_back(found->second);
                    continue;
                }
                // Reached only for policies not yet assigned to the target. One that does not load
                // is refused with a security exception, not a not-found error, and the message
                // quotes the text as the request spelled it instead of the normalized key.
                CPolicyRecord policy;
                if (!policy.Load(work, key))
                    ThrowNotAuthorized(user, policyUuid.uuid());
                // Newly assigned policies alone are added here; a mere change of rank took the
                // branch above.
                hashes->AddPolicy(policy.id);
                auto assignment = std::make_shared<CPolicyRelationBase::CAssociatedPolicy>();
                assignment->policyId = policy.id;
                assignment->policyUuid = policy.uuid;
                assignment->priority = priority;
                // The copy writes as many bytes as the generator returns, so that must not exceed
                // the size of assignmentUuid.
                const auto random = m_random->GenerateUuid();
                std::copy(random.begin(), random.end(), assignment->assignmentUuid.begin());
                relation->assignments.push_back(std::move(assignment));
                if (writesAudit)
                    AddTargetChangeLog(audit, targetText, auditTarget, policy.name, true);
                // The check that assigned policies went through in the first loop, made here for a
                // new one with the same flags.
                AuthorizeUser(user, key, false, true, false);
            }
            // Happens only when nothing was retained and the request names no policy. For a target
            // that had no relation, the one created above is then marked removed within the same
            // transaction.
            if (relation->assignments.empty())
                relation->removed = true;

            // The policies the request drops, in their stored order.
            if (writesAudit)
            {
                // Makes a policy that the old list held twice give one entry. With old list A, B,
                // C, where A is retained and the request names C, only B is logged.
                std::unordered_set<std::string> dropped;
                for (const auto& assignment : oldList)
                {
                    const std::string key = boost::uuids::to_string(assignment->policyUuid);
                    if (requested.count(key) != 0 || retained.count(key) != 0 || !dropped.insert(key).second)
                        continue;
                    // Loaded for its name alone. A policy that no longer loads is still dropped
                    // from the list, just without an audit entry.
                    CPolicyRecord policy;
                    if (policy.Load(work, key))
                        AddTargetChangeLog(audit, targetText, auditTarget, policy.name, false);
                }
            }

            // Writes list, priorities and removal mark together, after the request has been worked
            // through completely. The new guard is read from the record afterwards, because the
            // store may change it.
            relation->Store(work, user, storeGuard);
            guard = relation->guard;
            work.Commit();
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
