#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "database/tags/g2/TagsIndex.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
class CHierarchyMap;
class CStaffUserGroupHierarchy;
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

/// The built-in system user: objects other than computers and staff users
/// are looked up in his access list.
inline constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";

/// Object id to the object's uuid; the ids of every object type share it.
using ObjectIdMap = std::unordered_map<int, boost::uuids::uuid>;

/// Every text as a uuid, in order; a malformed one fails the whole call with
/// "Invalid UUID string at position N: reason".
std::vector<boost::uuids::uuid> ParseUuids(const std::vector<std::string>& texts);

/// The ids of the objects the texts name, by type, each list ascending:
/// computers through the access hierarchy, then staff users through the
/// staff hierarchy, then the rest through the system user's access list.
/// The computer and staff user lists are always present; uuids found nowhere
/// are dropped.
IdsByType ResolveObjectIdsByType(const std::vector<std::string>& texts, CHierarchyMap& hierarchy,
                                 CStaffUserGroupHierarchy& staff);

/// The same three look-ups into one map from id to uuid.
ObjectIdMap ResolveObjectIdMap(const std::vector<std::string>& texts, CHierarchyMap& hierarchy,
                               CStaffUserGroupHierarchy& staff);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
