/*
 * Takes the hierarchy's lock and loads the tree for one operation, and lets that operation tie its
 * changes to a transaction work, whose rollback then asks for a reload.
 */
#include "database/staff/UniqueModifier.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CStaffUserGroupHierarchy::CUniqueModifier::CInvalidator::AfterRollback()
{
    // The pointer leads to the hierarchy itself, so this works after the modifier is gone.
    hierarchy->RequestReload(usersChange);
}

CStaffUserGroupHierarchy::CUniqueModifier::CUniqueModifier(CStaffUserGroupHierarchy& hierarchy)
    : lock(hierarchy.hierarchyMutex), hierarchy(&hierarchy)
{
    // A failed load leaves the constructor through the lock's destructor,
    // which releases it.
    hierarchy.LazyLoadHierarchy();
}

void CStaffUserGroupHierarchy::CUniqueModifier::Release()
{
    // std::unique_lock throws on unlocking a mutex it does not own.
    if (lock.owns_lock())
        lock.unlock();
}

void CStaffUserGroupHierarchy::CUniqueModifier::RegisterHierarchyInvalidator(CTransactionWork& work)
{
    work.AddTransactionCallback(std::make_shared<CInvalidator>(*hierarchy, false), kHierarchyInvalidatorName);
}

void CStaffUserGroupHierarchy::CUniqueModifier::RegisterUsersInvalidator(CTransactionWork& work)
{
    work.AddTransactionCallback(std::make_shared<CInvalidator>(*hierarchy, true), kUsersInvalidatorName);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
