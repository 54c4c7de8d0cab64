/*
 * Collects the ids of all objects that still exist into one bitmap, from the access hierarchy and
 * the staff hierarchy. Both are first loaded and checked for the user who sees everything, because
 * an unknown user would look like a system without objects.
 */
#include "database/tags/g2/ExistingObjectIds.h"

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "database/hierarchy/HierarchyMap.h"
#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

namespace
{
// A hierarchy that does not know the user lists no object for him, which
// would read as "every object was removed" and strip every tag: refuse it.
template <class Hierarchy>
void RequireAllObjectsUser(Hierarchy& hierarchy, const char* name)
{
    // Held for the load and the look-up together, and released on return, before the ids are
    // collected.
    std::lock_guard lock(hierarchy.hierarchyMutex);
    hierarchy.LazyLoadHierarchy();
    if (hierarchy.users.count(kAllObjectsUser) == 0)
        throw std::runtime_error(
            fmt::format("CollectExistingObjectIds: the {} does not know the user {}, so the "
                        "existing objects cannot be listed.",
                        name, kAllObjectsUser));
}
}  // namespace

void CollectExistingObjectIds(CHierarchyMap& hierarchy, CStaffUserGroupHierarchy& staff,
                              roaring::Roaring& existing)
{
    // Both checks come before the reset, so a refusal leaves the caller's bitmap as it was.
    RequireAllObjectsUser(hierarchy, "access hierarchy");
    RequireAllObjectsUser(staff, "staff hierarchy");
    existing = roaring::Roaring();
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> idsByType;
    hierarchy.CollectVisibleObjectIds(kAllObjectsUser, idsByType);
    staff.CollectVisibleUserIds(kAllObjectsUser, idsByType);
    // The type is dropped here: id 7 of a computer and id 7 of a staff user become one entry.
    for (const auto& [type, ids] : idsByType)
        existing.addMany(ids.size(), reinterpret_cast<const std::uint32_t*>(ids.data()));
    // Turns runs of consecutive ids into run containers where that saves space.
    existing.runOptimize();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
