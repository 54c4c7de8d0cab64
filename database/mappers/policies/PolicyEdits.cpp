/*
 * Creates, reads and modifies single policies, each within one transaction body that ends in
 * Commit. A CPolicyRecord carries the content between the protobuf messages and the row: it is
 * filled from the caller or by Load, then stored or copied out. The two writing methods hand their
 * audit log to RunInTransaction and add entries inside the body, while reading passes none.
 */
#include <google/protobuf/util/message_differencer.h>

#include <stdexcept>

#include "database/mappers/policies/PoliciesAccess.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyAudit.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/interfaces/AuditLog.h"

// Creation, reading and modification of policies.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using namespace PolicyAudit;

namespace
{

/// The policy kind of a new policy: hidden wins over locked.
std::int32_t PolicyKind(bool hidden, bool locked)
{
    // A policy asked to be both hidden and locked gets kind 0, and since the record sets isLocked
    // only for kind 1, it is stored unlocked.
    if (hidden)
        return 0;
    return locked ? 1 : -1;
}

}  // namespace

void CPoliciesManagementMapper::CreatePolicy(IAuditLog& audit, const std::string& user,
                                             const StaticObjectData& objectData, const PolicyData& policyData,
                                             bool hidden, bool locked,
                                             StaticObjectIdentification& identification)
{
    RunInTransaction(kWorkName, &audit,
                     [&](CTransactionWork& work)
                     {
                         // The uuid stays empty here because the record does not exist yet; the
                         // target is attached to this entry once the policy is stored. No other
                         // entry may be added in between.
                         audit.AddLog(kPolicyDomain, std::string(), kCreatedAction, std::string());
                         audit.AddDetailToLastLog(PolicyAuditDetail(kCreatedMessage, {objectData.name()}));
                         AuthorizeUser(user, kPoliciesAccessObject, false, false, true);
                         CPolicyRecord record(objectData.name(), objectData.description(), policyData,
                                              PolicyKind(hidden, locked));
                         // A new policy has no earlier version to name, so -1 stands where
                         // ModifyPolicy passes the caller's version guard.
                         record.Store(work, user, -1);
                         record.WriteUuidTo(identification);
                         AddPolicyTargetToLastLog(audit, record.uuid);
                         work.Commit();
                     });
}

void CPoliciesManagementMapper::GetPolicy(const std::string& user, const Uuid& policy,
                                          StaticObjectIdentification& identification,
                                          StaticObjectData& objectData, PolicyData& policyData)
{
    RunInTransaction("CPoliciesManagementMapper::GetPolicy", nullptr,
                     [&](CTransactionWork& work)
                     {
                         AuthorizeUser(user, policy.uuid(), true, false, false);
                         CPolicyRecord record;
                         // A policy that cannot be loaded is answered with the same refusal as one
                         // the user may not read.
                         if (!record.Load(work, policy.uuid()))
                             ThrowNotAuthorizedForObject(user, policy.uuid());
                         record.ToMessages(identification, objectData, policyData);
                         work.Commit();
                     });
}

void CPoliciesManagementMapper::ModifyPolicy(IAuditLog& audit, const std::string& user,
                                             const StaticObjectIdentification& identification,
                                             const StaticObjectData& objectData, const PolicyData& policyData,
                                             StaticObjectIdentification& result)
{
    const std::string& uuid = identification.uuid().uuid();
    RunInTransaction(
        "CPoliciesManagementMapper::ModifyPolicy", &audit,
        [&](CTransactionWork& work)
        {
            CPolicyRecord record;
            // Loading comes first because the product check and the audit comparisons need the
            // stored values.
            if (!record.Load(work, uuid))
                ThrowNotAuthorizedForObject(user, uuid);
            if (record.policyData.product() != policyData.product())
                throw std::runtime_error("Cannot change type of policy");
            // The comparisons must run before SetContent overwrites the old values. Renaming A to
            // B with a new description gives two entries: the first names A and B, the second
            // already uses B. With nothing changed no entry is added, yet the record is still
            // stored.
            if (record.name != objectData.name())
                audit.AddLog(kPolicyDomain, uuid, kModifiedAction,
                             PolicyAuditDetail(kRenamedMessage, {record.name, objectData.name()}));
            if (record.description != objectData.description())
                audit.AddLog(kPolicyDomain, uuid, kModifiedAction,
                             PolicyAuditDetail(kDescriptionChangedMessage,
                                               {objectData.name(), objectData.description()}));
            // A loaded record has compressed false and an uncompressed size of 0, so a caller's
            // message with other values there counts as changed even when the data bytes match.
            if (!google::protobuf::util::MessageDifferencer::Equals(record.policyData, policyData))
                audit.AddLog(kPolicyDomain, uuid, kModifiedAction,
                             PolicyAuditDetail(kDataChangedMessage, {objectData.name()}));
            AuthorizeUser(user, uuid, false, false, true);
            // Is locked and envelope for stay as stored.
            record.SetContent(objectData.name(), objectData.description(), policyData);
            record.Store(work, user, identification.versionguard());
            record.WriteUuidTo(result);
            work.Commit();
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
