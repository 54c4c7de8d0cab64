/*
 * Stores the mapper's collaborators and connects the staff hierarchy to its loader, so that the
 * tree can be read through this mapper.
 */
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CUserGroupsManagementMapper::CUserGroupsManagementMapper(
    DatabaseType databaseType, const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
    CStaffUserGroupHierarchy* staffHierarchy, CStaticObjectChangesMapper* changesMapper,
    CHierarchyMap* groupHierarchy)
    : m_databaseType(databaseType),
      m_pool(pool),
      m_staffHierarchy(staffHierarchy),
      m_changesMapper(changesMapper),
      m_groupHierarchy(groupHierarchy)
{
    // The hierarchy pointer is used right here and must not be null, while the other pointers are
    // only stored. The lambda captures this mapper's address, which is why the mapper cannot be
    // copied.
    m_staffHierarchy->hierarchyLoader = [this](std::vector<CStaffUserGroupHierarchy::GroupPtr>& groups,
                                               std::vector<CStaffUserGroupHierarchy::MemberPtr>& users)
    { HierarchyLoader(groups, users); };
}

CUserGroupsManagementMapper::~CUserGroupsManagementMapper() = default;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
