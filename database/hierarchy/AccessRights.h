#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One user's rights table: group id → (access type uuid text → the highest level granted, 0 to 3).
using UserRightsTable = CHierarchyMap::UserRights::mapped_type;

/// The level that the rights table gives on the access type in the group
/// (or anywhere in the tree with `treeWide`); -1 when no entry applies.
std::int32_t GetAccessLevel(const CHierarchyMap& map, const UserRightsTable& rights,
                            const std::string& accessType, const boost::uuids::uuid& group, bool treeWide);

/// The rights table of one user from his access type rights; entries of
/// groups the map does not hold are left out.
UserRightsTable BuildUserRightsTable(const CHierarchyMap& map, const CUserSecurity::CUser& user);

/// Appends the user's access list rows, in placement order. Throws when the
/// user text is not a uuid; the caller then leaves the user out of the build.
void BuildUserAcl(const CHierarchyMap& map, const std::string& userUuid, const UserRightsTable& rights,
                  const std::vector<std::shared_ptr<CObjectPlacement>>& placements,
                  std::vector<std::shared_ptr<CObjectAcl>>& rows);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
