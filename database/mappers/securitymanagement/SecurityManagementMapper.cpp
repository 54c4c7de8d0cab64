#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

#include <utility>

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
}

CSecurityManagementMapper::~CSecurityManagementMapper() = default;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
