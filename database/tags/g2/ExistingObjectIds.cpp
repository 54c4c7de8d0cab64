#include "database/tags/g2/ExistingObjectIds.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

void CollectExistingObjectIds(CHierarchyMap& hierarchy, CStaffUserGroupHierarchy& staff,
                              roaring::Roaring& existing)
{
    existing = roaring::Roaring();
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> idsByType;
    hierarchy.CollectVisibleObjectIds(kAllObjectsUser, idsByType);
    staff.CollectVisibleUserIds(kAllObjectsUser, idsByType);
    for (const auto& [type, ids] : idsByType)
        existing.addMany(ids.size(), reinterpret_cast<const std::uint32_t*>(ids.data()));
    existing.runOptimize();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
