#include "groups/static/SynchronizationTreePruning.h"

#include <memory>
#include <string>
#include <vector>

namespace Brix::StaticGroups::Server
{

using Brix::Common::Database::CSynchronizationGroup;

void PruneEmptySynchronizationGroups(CSynchronizationGroup& root)
{
    using GroupPtr = std::shared_ptr<CSynchronizationGroup>;
    struct CEntry
    {
        std::string name;
        GroupPtr group;
        // Held, so that a group shared by two parents and erased under one
        // of them can still be erased under the other.
        GroupPtr parent;
    };
    // Depth first with an explicit stack (trees from directories may be
    // deep); the visiting order puts every group before its descendants.
    const GroupPtr rootView(&root, [](CSynchronizationGroup*) {});
    std::vector<CEntry> stack{{std::string(), rootView, nullptr}};
    std::vector<CEntry> visited;
    while (!stack.empty())
    {
        CEntry entry = std::move(stack.back());
        stack.pop_back();
        for (const auto& [name, child] : entry.group->groups)
        {
            stack.push_back({name, child, entry.group});
        }
        visited.push_back(std::move(entry));
    }
    // Backwards, every group comes after all of its descendants, so a group
    // emptied by the erasures below is itself empty when reached.
    for (auto entry = visited.rbegin(); entry != visited.rend(); ++entry)
    {
        if (entry->parent && entry->group->computers.empty() && entry->group->groups.empty())
        {
            entry->parent->groups.erase(entry->name);
        }
    }
}

}  // namespace Brix::StaticGroups::Server
