#pragma once

#include "database/tags/g2/RoaringBitmap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
class CHierarchyMap;
class CStaffUserGroupHierarchy;
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

/// The user for whom the hierarchies bypass their access checks: it sees
/// every object that exists.
inline constexpr const char* kAllObjectsUser = "00000000-0000-0000-7002-000000000002";

/// Fills `existing` with the id of every object that still exists: every
/// object of the access hierarchy (computers and the objects of the access
/// lists) and every staff user. The ids carry no type, so an id counts as
/// existing when an object of any type has it. Takes the hierarchies' own
/// locks; the tags cleanup calls it under the executor's writer mutex.
void CollectExistingObjectIds(CHierarchyMap& hierarchy, CStaffUserGroupHierarchy& staff,
                              roaring::Roaring& existing);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
