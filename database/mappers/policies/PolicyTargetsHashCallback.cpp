/*
 * Keeps one collector per work, found again by its name, so that policy ids added by separate
 * callers of the same work gather in one set.
 */
#include "database/mappers/policies/PolicyTargetsHashCallback.h"

#include <memory>

#include "database/mappers/policies/NotBuilt.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CPolicyTargetsHashCallback& CPolicyTargetsHashCallback::Of(CTransactionWork& work)
{
    auto callback = work.GetTransactionCallback<CPolicyTargetsHashCallback>(kName);
    if (!callback)
    {
        callback = std::make_shared<CPolicyTargetsHashCallback>();
        // Must use the name looked up above, or the next call would register a second, empty
        // collector.
        work.AddTransactionCallback(callback, kName);
    }
    return *callback;
}

void CPolicyTargetsHashCallback::BeforeCommit(CTransactionWork&)
{
    // Nothing to bring up to date leaves the commit alone.
    if (!m_policyIds.empty())
        ThrowNotBuilt("CPolicyTargetsHashCallback::BeforeCommit");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
