#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/policies/TargetsInfo.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Keeps tbl_policies.target_hash current: the stores add the id of every
/// policy whose assignments they change, and just before the work commits
/// the hash of each is recomputed from the assignment rows that the work's
/// own transaction reads and written in the same transaction. The hash is
/// the digest of the policy's distinct target uuids in unsigned byte order;
/// a policy without targets stores NULL.
class PolicyUpdateTargetsHashTransactionCallback : public ITransactionCallback
{
public:
    /// The work's registration name of the callback.
    static constexpr const char* kName = "PolicyUpdateTargetsHashTransactionCallback";

    /// Marks the policy for recomputation; adding it again changes nothing.
    void AddPolicy(std::int32_t policyId) { m_policyIds.insert(policyId); }
    const std::unordered_set<std::int32_t>& GetPolicyIds() const { return m_policyIds; }

    /// Reads every marked policy's targets, then writes all hashes. Database
    /// and digest errors pass out and so abort the commit.
    void BeforeCommit(CTransactionWork& work) override;
    void AfterCommit() override {}
    void AfterRollback() override {}

private:
    std::unordered_set<std::int32_t> m_policyIds;
};

/// The work's callback, created and registered under its name on first use;
/// a callback of another class under that name raises the work's
/// "GetTransactionCallback: Callback with such type can not be casted".
std::shared_ptr<PolicyUpdateTargetsHashTransactionCallback> GetPolicyUpdateTargetsHashCallback(
    CTransactionWork& work);

/// The stored target hash of a live policy, 32 zero bytes when it is NULL;
/// "CPolicyRecord::GetTargetsHash: Policy not found." for an unknown or
/// removed policy.
Brix::Common::Policies::TargetsHash ReadStoredTargetsHash(CTransactionWork& work, std::int32_t policyId);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
