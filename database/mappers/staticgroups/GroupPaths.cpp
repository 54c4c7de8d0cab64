/*
 * Builds the backslash-separated name path of a static group by following parent uuids upwards
 * through the hierarchy map.
 */
#include <mutex>
#include <vector>

#include "database/dal/UuidText.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string CStaticGroupsManagementMapper::BuildGroupPath(CHierarchyMap& map, const boost::uuids::uuid& group)
{
    std::vector<const std::string*> names;
    auto uuid = group;
    // A parent cycle cannot come from the loaders; the bound keeps a broken
    // table from hanging the caller.
    while (names.size() <= map.groups.size())
    {
        const auto found = map.groups.find(uuid);
        // The walk ends at the first uuid the map does not hold, normally the parent of a top
        // group. If the starting group itself is unknown, no name is gathered and the result is a
        // single backslash.
        if (found == map.groups.end())
            break;
        names.push_back(&found->second->group_name);
        uuid = found->second->parent_uuid;
    }
    if (names.empty())
        return "\\";
    std::string path;
    // Names were gathered from the group upwards, so C, B, A is joined backwards into A\B\C.
    for (auto name = names.rbegin(); name != names.rend(); ++name)
    {
        if (name != names.rbegin())
            path += '\\';
        path += **name;
    }
    return path;
}

std::string CStaticGroupsManagementMapper::BuildGroupPathLocked(const std::string& group)
{
    // The mutex is held through the load and the walk, because BuildGroupPath takes no lock itself
    // and reads names through pointers into the map's groups.
    std::unique_lock lock(m_hierarchy->hierarchyMutex);
    m_hierarchy->LazyLoadHierarchy();
    return BuildGroupPath(*m_hierarchy, ParseUuidText(group));
}

void CStaticGroupsManagementMapper::GetStaticGroupPaths(const std::vector<std::string>& groups,
                                                        std::map<std::string, std::string>& paths)
{
    for (const auto& group : groups)
        paths[group] = BuildGroupPathLocked(group);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
