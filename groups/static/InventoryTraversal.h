#pragma once
// The depth-first walk of a read virtual-machine inventory with the path of
// every node relative to the start node.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "infrastructure/utilities/integrations/VMWareInventory.h"

namespace Brix::StaticGroups::Server
{

/// A walk in progress: the entries from the start node to the current node
/// (the last one), and whether the walk has ended.
struct CInventoryTraversal
{
    std::vector<Brix::Common::Library::VMWare::WalkEntry> entries;
    bool ended = false;

    /// A walk that stands on the start node of `inventory`.
    static CInventoryTraversal Begin(const Brix::Common::Library::VMWare::CNodeContainer& inventory);
};

/// The kind of a compute resource, whose name stays out of the paths of the
/// nodes below it.
constexpr std::int32_t kComputeResourceKind = 5;

/// Moves to the next node: the first child of the current one, else the
/// next sibling of the nearest node that has one; sets `ended` when none is
/// left. Not to be called once ended.
void AdvanceInventoryTraversal(CInventoryTraversal& traversal);

/// The current node and its path: the raw names of its ancestors below the
/// start node that are no compute resources, and its own, joined by
/// backslashes.
std::pair<std::shared_ptr<Brix::Common::Library::VMWare::CNode>, std::string> GetInventoryTraversalPath(
    const CInventoryTraversal& traversal);

}  // namespace Brix::StaticGroups::Server
