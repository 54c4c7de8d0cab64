/*
 * Builds the computer name and group path for audit entries by looking up the computer and then
 * following parent uuids upwards through the hierarchy map.
 */
#include "database/mappers/encryption/RecoveryAudit.h"

#include <mutex>
#include <sstream>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void FindComputerNameAndPath(CHierarchyMap* hierarchy, const std::string& computer, std::string& name,
                             std::string& path)
{
    name.clear();
    path.clear();
    if (!hierarchy)
        return;
    const auto record = hierarchy->GetComputer(computer);
    if (!record)
        return;
    name = record->computer_name;

    std::vector<std::string> names;
    {
        // Held over both the load and the walk, so the groups cannot change under the iterator.
        std::lock_guard lock(hierarchy->hierarchyMutex);
        hierarchy->LazyLoadHierarchy();
        // A damaged tree could hold a cycle: no chain is longer than the
        // number of groups.
        auto group = hierarchy->groups.find(record->parent_uuid);
        // Ends at a parent that is not in the map. In a cycle among 3 groups it stops after 4
        // names.
        while (group != hierarchy->groups.end() && names.size() <= hierarchy->groups.size())
        {
            names.push_back(group->second->group_name);
            group = hierarchy->groups.find(group->second->parent_uuid);
        }
    }
    if (names.empty())
    {
        path = "\\";
        return;
    }
    std::ostringstream joined;
    // Names were gathered from the parent upwards, so they are joined backwards: "Sales", "Root"
    // gives "Root\Sales".
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        joined << (it == names.rbegin() ? "" : "\\") << *it;
    path = joined.str();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
