#include "database/hierarchy/HierarchyMap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using GroupPtr = std::shared_ptr<CGroup>;

/// The entry of the group with this uuid among the children of `parent`, or,
/// when it is not filed there, anywhere in the index; `end()` when absent.
template <class Key>
typename std::multimap<Key, GroupPtr>::iterator FindChild(std::multimap<Key, GroupPtr>& index,
                                                          const Key& parent, const boost::uuids::uuid& uuid)
{
    const auto [first, last] = index.equal_range(parent);
    for (auto entry = first; entry != last; ++entry)
        if (entry->second->uuid == uuid)
            return entry;
    for (auto entry = index.begin(); entry != index.end(); ++entry)
        if (entry->second->uuid == uuid)
            return entry;
    return index.end();
}

template <class Key>
void EraseChild(std::multimap<Key, GroupPtr>& index, const Key& parent, const boost::uuids::uuid& uuid)
{
    const auto entry = FindChild(index, parent, uuid);
    if (entry != index.end())
        index.erase(entry);
}

}  // namespace

void CHierarchyMap::AddGroupToIndices(const std::shared_ptr<CGroup>& group)
{
    groups.emplace(group->uuid, group);
    childGroupsByParentUuid.emplace(group->parent_uuid, group);
    childGroupsByParentId.emplace(group->parent_id, group);
}

void CHierarchyMap::EraseGroupFromIndices(const Uuid& uuid)
{
    const auto stored = groups.find(uuid);
    if (stored == groups.end())
    {
        // Not a group of the tree: a child entry can only be found by walking.
        EraseChild(childGroupsByParentUuid, Uuid{}, uuid);
        EraseChild(childGroupsByParentId, -1, uuid);
        return;
    }
    // Keep the record alive while its entries go.
    const GroupPtr group = stored->second;
    groups.erase(stored);
    EraseChild(childGroupsByParentUuid, group->parent_uuid, uuid);
    EraseChild(childGroupsByParentId, group->parent_id, uuid);
}

void CHierarchyMap::ReplaceGroupInIndices(const std::shared_ptr<CGroup>& group)
{
    const auto stored = groups.find(group->uuid);
    if (stored == groups.end())
        return;
    const GroupPtr previous = stored->second;
    stored->second = group;
    const auto byUuid = FindChild(childGroupsByParentUuid, previous->parent_uuid, group->uuid);
    if (byUuid != childGroupsByParentUuid.end())
        byUuid->second = group;
    const auto byId = FindChild(childGroupsByParentId, previous->parent_id, group->uuid);
    if (byId != childGroupsByParentId.end())
        byId->second = group;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
