/*
 * Creates the shared account on the first call, which C++ makes thread-safe for a local static,
 * and locks the name so readers copy a whole string.
 */
#include "database/replication/AllocationAccount.h"

namespace Brix::Common::Library::AllocationManager
{

CAllocationAccount& CAllocationAccount::Replication()
{
    static CAllocationAccount account;
    return account;
}

std::string CAllocationAccount::GetName() const
{
    std::lock_guard lock(m_nameMutex);
    return m_name;
}

void CAllocationAccount::SetName(const std::string& name)
{
    std::lock_guard lock(m_nameMutex);
    m_name = name;
}

}  // namespace Brix::Common::Library::AllocationManager
