#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/hierarchy/HierarchyMap.h"

class otl_connect;

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Testing
{

using HierarchyMap = Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;
using HierarchyUser = Brix::Database::Common::DAL::OdbcOtl::Server::CUserSecurity::CUser;
using Pool = std::shared_ptr<Brix::Database::Common::IConnectionPool>;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

/// The live static and dynamic groups and computers, read through
/// "usp_static_groups_load_all", "usp_dynamic_groups_load_all" and
/// "usp_computers_load_all" on the connection.
void ReadGroupsAndComputers(
    otl_connect& connection, DatabaseType type,
    std::vector<std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CGroup>>& groups,
    std::vector<std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CComputer>>& computers);

/// The live dynamic group templates ("usp_dynamic_group_templates_load_all").
void ReadDynamicGroupTemplates(
    otl_connect& connection, DatabaseType type,
    std::vector<std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CDynamicGroupTemplate>>&
        templates);

/// One record per console user with his home group and access rows, in the
/// order the users first appear in "usp_security_users_load_access_rights".
std::vector<std::shared_ptr<HierarchyUser>> ReadUsers(otl_connect& connection, DatabaseType type);

/// Installs on the published map the hierarchy, template and users loaders,
/// each reading in a transaction of its own from the pool.
void InstallLoaders(HierarchyMap& published, const Pool& pool, DatabaseType type);

/// A published map over a working copy of its own, as a starting server has
/// them, both logging nowhere under the logger name, with InstallLoaders'
/// loaders installed.
std::shared_ptr<HierarchyMap> NewLoadedHierarchy(const std::string& loggerName, const Pool& pool,
                                                 DatabaseType type);

/// The server's first access list build: in the exclusive modification
/// "ACL initialization" and the work "CSecurityManagementMapper", marks the
/// security data changed, reloads every user record and commits.
void InitializeAcl(HierarchyMap& published, const Pool& pool, DatabaseType type);

/// What creating a user context does for users who start working with the
/// console: adds them to the users whose rows the access list holds, and
/// commits.
void AddAclUsers(HierarchyMap& published, const Pool& pool, DatabaseType type,
                 const std::vector<std::string>& users);

}  // namespace Brix::Testing
