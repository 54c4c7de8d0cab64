/*
 * Removes policies singly or by product, and answers questions about their number, products, lock
 * and the data of removed ones. Both removals go through RemovePolicyInWork, which runs inside a
 * transaction opened by its caller and leaves the commit to it. It marks the policy's row as
 * removed, saves the policy data in the audit details and then takes the policy out of the
 * relations that hold it. GetRemovedPolicyData later reads the data back from those details, not
 * from the policy row.
 */
#include <boost/uuid/uuid_io.hpp>
#include <chrono>

#include "database/mappers/AuditEventDetails.h"
#include "database/mappers/policies/PoliciesAccess.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyAudit.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/mappers/policies/PolicyTargetResolver.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/interfaces/AuditLog.h"

// Removal of policies, counts, locks and products.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using namespace PolicyAudit;

// Counts by reading the uuids of the policies and taking the size of the list, so the cost grows
// with the number of policies.
std::int32_t CPoliciesManagementMapper::GetPoliciesCount(const std::string& user)
{
    AuthorizeUser(user, kPoliciesAccessObject, true, false, false);
    std::vector<std::string> uuids;
    RunInTransaction("CPoliciesManagementMapper::GetPoliciesCount", nullptr,
                     [&](CTransactionWork& work) { GetAllPolicyUuids(work, uuids); });
    return static_cast<std::int32_t>(uuids.size());
}

void CPoliciesManagementMapper::RemovePolicy(IAuditLog& audit, const std::string& user,
                                             const StaticObjectIdentification& identification)
{
    RunInTransaction(kWorkName, &audit,
                     [&](CTransactionWork& work)
                     {
                         RemovePolicyInWork(work, audit, user, identification);
                         // Reached only when the whole removal has returned; an exception from any
                         // step skips the commit.
                         work.Commit();
                     });
}

// Works in the caller's transaction and never commits, so that several removals can share one
// commit. The record must be loaded first: its name, data and stored uuid feed the audit steps
// before the row is changed.
void CPoliciesManagementMapper::RemovePolicyInWork(CTransactionWork& work, IAuditLog& audit,
                                                   const std::string& user,
                                                   const StaticObjectIdentification& identification)
{
    const std::string& given = identification.uuid().uuid();
    CPolicyRecord record;
    // A uuid that loads no policy ends in the same error as a missing right.
    if (!record.Load(work, given))
        ThrowNotAuthorizedForObject(user, given);
    // Text made from the loaded uuid, so the later steps use one spelling however the caller wrote
    // it.
    const std::string uuid = boost::uuids::to_string(record.uuid);
    // Cut to whole seconds and taken once, so the audit log entry and the saved details carry the
    // same time.
    const auto removedAt =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    audit.AddLog(kPolicyDomain, uuid, kRemovedAction, PolicyAuditDetail(kRemovedMessage, {record.name}));
    audit.AddOccurredToLastLog(removedAt);
    // The row loses its data; the details keep it for the removal's audit entry.
    CAuditEventDetails::AuditHistories details;
    *details.mutable_policydata() = record.policyData;
    // Must come before the store below, while the record still holds the policy data.
    CAuditEventDetails::Update(work, uuid, details, removedAt);
    // An exception here passes the caller's commit, so the details written just above are not
    // committed either.
    AuthorizeUser(user, uuid, false, false, true);
    record.removed = true;
    // The guard comes from the caller's identification; RemovePoliciesByProducts passes -1.
    record.Store(work, user, identification.versionguard());
    // Runs last, in the same work, so the removed mark and the changed relations are committed
    // together.
    CPolicyTargetResolver(m_userSecurity, *m_hierarchy).RemovePolicyFromRelations(work, user, uuid);
}

std::vector<std::string> CPoliciesManagementMapper::RemovePoliciesByProducts(
    IAuditLog& audit, const std::set<std::string>& products, const std::string& user)
{
    std::vector<std::string> removed;
    RunInTransaction(kWorkName, &audit,
                     [&](CTransactionWork& work)
                     {
                         // Starts the answer afresh, so uuids from an earlier run of this body
                         // would not remain in it.
                         removed.clear();
                         AuthorizeUser(user, kPoliciesAccessObject, true, false, false);
                         std::vector<std::string> uuids;
                         GetAllPolicyUuids(work, uuids);
                         // The product column alone decides, so a policy whose
                         // stored data is damaged stops only its own removal.
                         const std::vector<std::string> policyProducts = GetPolicyProducts(work, uuids);
                         // The two lists are read in step: entry i of policyProducts belongs to
                         // uuids[i]. With policies a, b, c of products X, Y, X and the set {X}, a
                         // and c are removed.
                         for (std::size_t i = 0; i < uuids.size(); ++i)
                         {
                             if (products.count(policyProducts[i]) == 0)
                                 continue;
                             StaticObjectIdentification identification;
                             identification.mutable_uuid()->set_uuid(uuids[i]);
                             // No version was given for these policies, so -1 stands in its place.
                             identification.set_versionguard(-1);
                             RemovePolicyInWork(work, audit, user, identification);
                             removed.push_back(uuids[i]);
                         }
                         // One commit covers all matches: if the third removal throws, the first
                         // two are not committed either.
                         work.Commit();
                     });
    return removed;
}

std::vector<std::string> CPoliciesManagementMapper::GetPoliciesProducts(const UuidMessages& policies)
{
    std::vector<std::string> uuids;
    for (const auto& policy : policies)
        uuids.push_back(policy.uuid());
    std::vector<std::string> products;
    // The result is assigned, not appended, so running the body again would replace it.
    RunInTransaction("CPoliciesManagementMapper::GetPoliciesProducts", nullptr,
                     [&](CTransactionWork& work) { products = GetPolicyProducts(work, uuids); });
    return products;
}

bool CPoliciesManagementMapper::GetRemovedPolicyData(const std::string& user, const Uuid& policy,
                                                     PolicyData& policyData)
{
    AuthorizeUser(user, kPoliciesAccessObject, true, false, false);
    bool found = false;
    RunInTransaction("GetRemovedPolicyData", nullptr,
                     [&](CTransactionWork& work)
                     {
                         const auto details = CAuditEventDetails::Get(work, policy.uuid());
                         // False both when there are no details for the uuid and when they hold no
                         // policy data; policyData then keeps what the caller had in it.
                         found = details && details->has_policydata();
                         if (found)
                             policyData = details->policydata();
                         work.Commit();
                     });
    return found;
}

void CPoliciesManagementMapper::IsPolicyLocked(const std::string& user, const Uuid& policy, bool& locked)
{
    RunInTransaction("CPoliciesManagementMapper::IsPolicyLocked", nullptr,
                     [&](CTransactionWork& work)
                     {
                         AuthorizeUser(user, policy.uuid(), true, false, false);
                         CPolicyRecord record;
                         if (!record.Load(work, policy.uuid()))
                             ThrowNotAuthorizedForObject(user, policy.uuid());
                         // Set only after the right and the policy have been checked; on an
                         // exception the caller's value stays as it was.
                         locked = record.isLocked;
                         work.Commit();
                     });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
