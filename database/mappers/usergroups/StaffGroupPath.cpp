#include "database/mappers/usergroups/StaffGroupPath.h"

#include <vector>

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string GetStaffGroupPath(const CStaffUserGroupHierarchy& hierarchy, const std::string& group)
{
    std::vector<const std::string*> names;
    // The topmost group's parent is no group of the tree, which ends the
    // walk; the tree has no cycles.
    auto found = hierarchy.groups.find(ParseUuid(group));
    while (found != hierarchy.groups.end())
    {
        names.push_back(&found->second->name);
        found = hierarchy.groups.find(found->second->parentUuid);
    }
    if (names.empty())
        return "\\";
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
    {
        if (!path.empty() || name != names.rbegin())
            path += '\\';
        path += **name;
    }
    return path;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
