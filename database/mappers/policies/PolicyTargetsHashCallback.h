#pragma once

#include <cstdint>
#include <set>

#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Collects, inside one work, the ids of the policies whose set of targets
/// changed, so that their target hashes are brought up to date once, just
/// before the commit.
class CPolicyTargetsHashCallback : public ITransactionCallback
{
public:
    /// The name under which the work holds it.
    static constexpr const char* kName = "PolicyUpdateTargetsHashTransactionCallback";

    /// The work's callback, registered with it on first use.
    static CPolicyTargetsHashCallback& Of(CTransactionWork& work);

    void AddPolicyId(std::int32_t policyId) { m_policyIds.insert(policyId); }
    const std::set<std::int32_t>& GetPolicyIds() const { return m_policyIds; }

    void BeforeCommit(CTransactionWork& work) override;
    void AfterCommit() override {}
    void AfterRollback() override {}

private:
    std::set<std::int32_t> m_policyIds;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
