/*
 * Steps through the inventory tree one node per call, keeping an explicit stack instead of
 * recursing, so the caller can pause between nodes. Each stack entry holds a node, the index of
 * its child visited last and the path above it. Advancing pushes a child or pops finished nodes,
 * and the path lookup reads the top entry, so it must not be called once the stack is empty.
 */
#include "groups/static/InventoryTraversal.h"

namespace Brix::StaticGroups::Server
{

CInventoryTraversal CInventoryTraversal::Begin(const Brix::Common::Library::VMWare::CNodeContainer& inventory)
{
    return CInventoryTraversal{inventory.BeginWalk(), false};
}

void AdvanceInventoryTraversal(CInventoryTraversal& traversal)
{
    while (true)
    {
        auto& last = traversal.entries.back();
        // A pushed node starts at -1, so its first step gives child 0. A leaf fails the test below
        // at once and is popped.
        ++last.childIndex;
        if (last.childIndex < static_cast<std::int64_t>(last.node->GetChildCount()))
        {
            std::string path = last.path;
            // The start node (no parent) and compute resources are left out
            // of the paths below them.
            if (last.node->GetParent() != nullptr && last.node->GetKind() != kComputeResourceKind)
            {
                if (!path.empty())
                {
                    path += '\\';
                }
                path += last.node->GetRawName();
            }
            // `last` refers into the vector and may dangle after push_back, so the child and the
            // path are taken first.
            auto child = last.node->GetChild(static_cast<std::size_t>(last.childIndex));
            traversal.entries.push_back({std::move(child), -1, std::move(path)});
            return;
        }
        traversal.entries.pop_back();
        if (traversal.entries.empty())
        {
            traversal.ended = true;
            return;
        }
    }
}

std::pair<std::shared_ptr<Brix::Common::Library::VMWare::CNode>, std::string> GetInventoryTraversalPath(
    const CInventoryTraversal& traversal)
{
    const auto& last = traversal.entries.back();
    std::string path =
        last.path.empty() ? last.node->GetRawName() : last.path + '\\' + last.node->GetRawName();
    return {last.node, std::move(path)};
}

}  // namespace Brix::StaticGroups::Server
