/*
 * Applies a planned set of exclusion changes together with the transport policies that carry the
 * exclusions, in one transaction. New policies are created and filled first, then existing ones
 * are updated or removed, and last come exclusions that stay in their carrier. The resulting ids,
 * uuids and guards are written back into the plan for the caller. The order matters, because an
 * existing policy is kept or removed by the number of exclusions it still holds at its turn.
 */
#include "database/mappers/policies/ExclusionsManagementMapper.h"

#include <boost/uuid/uuid_io.hpp>
#include <optional>
#include <stdexcept>

#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/policies/ExclusionRecord.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/policies/UuidText.h"

// Exclusions written together with the transport policies that carry them.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Policies::ParseUuidText;
using ExclusionData = Brix::Common::Policies::PolicyTransportedExclusionData;
using NewExclusion = Brix::Common::Policies::NewObjectEntry<ExclusionData>;
using ExclusionWrite = Brix::Common::Policies::ModifiedObjectEntry<ExclusionData>;

/// The transport policy an exclusion is put into.
struct PolicyReference
{
    // Uuid and numeric id of the same policy. An exclusion row stores both, so they are set
    // together.
    boost::uuids::uuid uuid{};
    std::int32_t id = 0;
};

/// The fixed name of the works of the write.
constexpr const char* kWriteWorkName = "PolicyTransportedObjectMapperBase::GetTransportPolicyForTargets";

// Fills a fresh record from the planned entry, stores it and hands identification and id back
// through the entry. The reference must name a policy whose id is already known.
void WriteNewExclusion(CTransactionWork& work, const boost::uuids::uuid& user, const std::string& userText,
                       NewExclusion& entry, const PolicyReference& reference)
{
    ExclusionRecord record;
    // The uuid was planned before the transaction: the record is new with
    // guard 0 and is logged as created.
    record.uuid = entry.uuid;
    record.guard = 0;
    record.criteria = entry.data.criteria;
    record.description = entry.data.description;
    record.exclusionData = entry.data.exclusionData;
    record.policyUuid = reference.uuid;
    record.policyId = reference.id;
    record.userUuid = user;
    // The numeric id has to exist before the store, which writes it into the row.
    CDatabaseRecord::ChangesMapperOf(work).CreateObjectId(work, record.uuid, record.id);
    record.Store(work, userText, 0, true);
    record.WriteUuidTo(entry.identification);
    entry.id = record.id;
}

/// Rewrites the flagged texts of a stored exclusion and, with a reference,
/// moves it into that transport policy. Its creator stays as stored.
void WriteExclusion(CTransactionWork& work, const std::string& userText, ExclusionWrite& entry,
                    const std::optional<PolicyReference>& reference)
{
    // Loading first keeps what the request does not change: with only the criteria flag set,
    // description and data are written back as stored.
    ExclusionRecord record;
    if (!record.Load(work, entry.identification.uuid().uuid()))
        throw std::runtime_error(
            "ExclusionsManagementMapper::WriteExclusionsAndTransportPolicies: Cannot load exclusion for "
            "assign.");
    // Without a reference the exclusion stays in its present transport policy.
    if (reference)
    {
        record.policyUuid = reference->uuid;
        record.policyId = reference->id;
    }
    if (entry.flags.criteria)
        record.criteria = entry.data.criteria;
    if (entry.flags.description)
        record.description = entry.data.description;
    if (entry.flags.exclusionData)
        record.exclusionData = entry.data.exclusionData;
    // The guard comes from the request, not from the record just loaded, so the store works with
    // the version the caller knew.
    record.Store(work, userText, entry.identification.versionguard(), false);
    record.WriteUuidTo(entry.secondIdentification);
    entry.id = record.id;
}

// Loads the record before removing it, so an exclusion that is not there ends the whole write with
// an exception. The guard is again the one the caller sent.
void DeleteExclusion(CTransactionWork& work, const std::string& userText,
                     const Brix::Common::Policies::StaticObjectIdentification& exclusion)
{
    ExclusionRecord record;
    if (!record.Load(work, exclusion.uuid().uuid()))
        throw std::runtime_error(
            "ExclusionsManagementMapper::WriteExclusionsAndTransportPolicies: Cannot load exclusion for "
            "deletion.");
    record.Remove(work, userText, exclusion.versionguard());
}

}  // namespace

// Tells the shared base which table and columns hold the transported objects and their link to the
// carrying policy. These names must agree with the ones ExclusionRecord reads.
ExclusionsManagementMapper::ExclusionsManagementMapper(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy,
    CStaticObjectChangesMapper* changesMapper)
    : PolicyTransportedObjectMapperBase(databaseType, std::move(pool), std::move(userSecurity), hierarchy,
                                        changesMapper,
                                        {1, "tbl_exclusions", "exclusion_uuid", "policy_uuid", "policy_id"})
{
}

std::vector<ExclusionsManagementMapper::TransportPolicyEntry>
ExclusionsManagementMapper::GetTransportPolicyForTargets(const TargetsHash& hash)
{
    // The qualified name is needed: without it the call would find this method again and recurse
    // without end. The same holds for the read below.
    return PolicyTransportedObjectMapperBase::GetTransportPolicyForTargets(hash);
}

void ExclusionsManagementMapper::ReadTransportedObjectsTransportPolicies(
    std::vector<ModifyHandle>& handles, const TransportPoliciesReadOptions& options,
    std::vector<TransportPolicyEntry>& policies)
{
    PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPolicies(handles, options, policies);
}

// The plan is both input and output. An exception leaves the work before its commit, and entries
// handled until then may already carry new ids, so the plan should be used only after a normal
// return.
void ExclusionsManagementMapper::WriteExclusionsAndTransportPolicies(const boost::uuids::uuid& user,
                                                                     PlannedChanges& changes)
{
    const std::string userText = boost::uuids::to_string(user);
    RunInTransaction(kWriteWorkName,
                     [&](CTransactionWork& work)
                     {
                         for (const auto& policy : changes.newPolicies)
                         {
                             // Must run before the exclusions are written, since their reference
                             // is taken from the identification and policy id it fills in.
                             CreateTransportPolicyForTargetsNoTransaction(
                                 work, user, policy->uuid, policy->staticObjectData, policy->policyData,
                                 policy->targets, policy->identification, policy->policyId);
                             const PolicyReference reference{
                                 ParseUuidText(policy->identification.uuid().uuid()), policy->policyId};
                             for (auto& exclusion : policy->newObjects)
                                 WriteNewExclusion(work, user, userText, exclusion, reference);
                             for (auto& exclusion : policy->modifiedObjects)
                                 WriteExclusion(work, userText, exclusion, reference);
                         }
                         // Comes after the new policies, so exclusions moved into one of those
                         // have already left their old carrier when it is counted below.
                         for (const auto& policy : changes.updatedPolicies)
                         {
                             const auto& stored = policy->storedIdentification;
                             const boost::uuids::uuid uuid = ParseUuidText(stored.uuid().uuid());
                             // The plan names a stored policy by uuid, while the exclusion rows
                             // and the count also need its numeric id.
                             policy->policyId = GetObjectIdFromObjectUuid(work, uuid);
                             const PolicyReference reference{uuid, policy->policyId};
                             for (auto& exclusion : policy->newObjects)
                                 WriteNewExclusion(work, user, userText, exclusion, reference);
                             for (const auto& exclusion : policy->objectsToDelete)
                                 DeleteExclusion(work, userText, exclusion);
                             for (auto& exclusion : policy->modifiedObjects)
                                 WriteExclusion(work, userText, exclusion, reference);
                             // Counted at its turn: exclusions that leave it for a carrier
                             // later in the list still count here.
                             if (GetCountOfTransportedObjects(work, policy->policyId) != 0)
                             {
                                 // At least one exclusion is left, so the policy stays and gets
                                 // its new data under the stored identification; the new one is
                                 // returned in the plan.
                                 UpdateGivenTransportPolicyNoTransaction(
                                     work, user, stored, policy->staticObjectData, policy->policyData,
                                     policy->identification);
                             }
                             else
                             {
                                 // Nothing is left to carry. A policy with two exclusions, one
                                 // deleted here and one moved into a new policy, counts 0 and is
                                 // removed.
                                 RemoveGivenTransportPolicyNoTransaction(work, user, stored);
                                 // An empty uuid tells the caller that the policy is gone.
                                 policy->identification.mutable_uuid()->set_uuid(std::string());
                                 policy->identification.set_versionguard(0);
                             }
                         }
                         // Exclusions whose carrier does not change: only their flagged texts are
                         // rewritten, and no policy is touched.
                         for (auto& exclusion : changes.modifiedObjects)
                             WriteExclusion(work, userText, exclusion, std::nullopt);
                         // The single commit for policies and exclusions together, so neither is
                         // stored without the other.
                         work.Commit();
                     });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
