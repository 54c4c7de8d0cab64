/*
 * Ties the mapper to the two in-memory hierarchies by giving each a loader that calls back into
 * this object for the users' access rights.
 */
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

#include <utility>

#include "database/hierarchy/HierarchyMap.h"
#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CSecurityManagementMapper::CSecurityManagementMapper(
    DatabaseType databaseType, const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
    std::shared_ptr<CUserSecurity> userSecurity, std::shared_ptr<CUserSecurity> cloudUserSecurity,
    CHierarchyMap* accessHierarchy, CStaffUserGroupHierarchy* staffHierarchy,
    CStaticObjectChangesMapper* changesMapper)
    : m_databaseType(databaseType),
      m_pool(pool),
      m_userSecurity(std::move(userSecurity)),
      m_cloudUserSecurity(std::move(cloudUserSecurity)),
      m_accessHierarchy(accessHierarchy),
      m_staffHierarchy(staffHierarchy),
      m_changesMapper(changesMapper)
{
    // Captures this, so the hierarchies hold a pointer to this very object.
    const auto loader = [this](UserRecords& users) { LoadUsers(users); };
    // Either hierarchy may be null and is then skipped, but its getter dereferences the pointer
    // and must not be called in that case.
    if (m_accessHierarchy != nullptr)
        m_accessHierarchy->usersLoader = loader;
    if (m_staffHierarchy != nullptr)
        m_staffHierarchy->usersLoader = loader;
}

CSecurityManagementMapper::~CSecurityManagementMapper() = default;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
