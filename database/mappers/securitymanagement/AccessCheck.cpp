#include <memory>

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// The marker of one unit of work that lets its next access check pass: a
/// used flag, nothing done at commit or rollback.
class CAccessCheck : public ITransactionCallback
{
public:
    void BeforeCommit(CTransactionWork&) override {}
    void AfterCommit() override {}
    void AfterRollback() override {}

    bool used = false;
};

constexpr const char* kAccessCheckName = "CUserSecurity::CAccessCheck";

}  // namespace

void CSecurityManagementMapper::ClearAccessCheck(CTransactionWork& work)
{
    if (const auto check = work.GetTransactionCallback<CAccessCheck>(kAccessCheckName))
    {
        check->used = false;
        return;
    }
    work.AddTransactionCallback(std::make_shared<CAccessCheck>(), kAccessCheckName);
}

bool CSecurityManagementMapper::TestAndSetAccessCheck(CTransactionWork& work)
{
    const auto check = work.GetTransactionCallback<CAccessCheck>(kAccessCheckName);
    if (!check)
        return true;
    const bool used = check->used;
    check->used = true;
    return used;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
