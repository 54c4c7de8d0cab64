// The home group asked inside a transaction: a transaction that holds the
// working copy sees its own, uncommitted changes of users and rights.

#include "database/hierarchy/AclBuilder.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string CHierarchyMap::GetHomeGroup(CTransactionWork& work, const std::string& user,
                                        const std::optional<std::string>& accessType,
                                        const std::optional<std::int32_t>& objectType,
                                        const std::optional<std::int32_t>& objectSubtype)
{
    // A registered builder means the transaction holds the working copy's
    // lock, so the working copy is read without taking one.
    const auto builder = work.GetTransactionCallback<CAclBuilder>(kAclBuilderCallbackName);
    if (builder)
        return builder->workingCopy->FindHomeGroup(user, accessType, objectType, objectSubtype);
    return GetHomeGroup(user, accessType, objectType, objectSubtype);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
