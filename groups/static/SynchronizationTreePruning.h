#pragma once
// Pruning of a synchronisation tree before it is mirrored into a static
// group.
#include "database/groups/SynchronizationGroup.h"

namespace Brix::StaticGroups::Server
{

/// Removes every group of the tree below `root` that ends up with neither
/// computers nor subgroups; a group whose subgroups all go is removed too.
/// The root stays, even when empty.
void PruneEmptySynchronizationGroups(Brix::Common::Database::CSynchronizationGroup& root);

}  // namespace Brix::StaticGroups::Server
