/*
 * Creates, changes and removes groups in the working copy held by a unique modifier. Requests are
 * checked against the group indices for parent, name, depth and version before the indices change.
 * Records shared with the published map are replaced or copied rather than altered. Dynamic
 * siblings carry an order value, which creation and modification keep in sequence. The flags on
 * the access list builder record what an edit touched; creating, moving or removing a group also
 * asks for the access list to be rebuilt.
 */
#include <deque>
#include <iterator>
#include <map>
#include <stdexcept>

#include "database/hierarchy/RecordCopies.h"
#include "database/hierarchy/StoreNewRecord.h"
#include "database/hierarchy/UniqueModifier.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Common::Database::CVersionConflictException;
using Brix::Common::Module::CLocalizedException;
using GroupPtr = std::shared_ptr<CGroup>;

constexpr std::uint64_t kStaticNameTaken = 0x300000004;
constexpr std::uint64_t kDynamicNameTaken = 0x300000005;
constexpr std::uint64_t kDepthExceeded = 0x30000001A;
/// The root is at depth 1.
constexpr std::int32_t kMaxDepth = 99;
/// Gives write on groups; the creator of a group gets it there at once.
constexpr const char* kGroupAccessType = "00000000-0000-0000-7004-000000000000";
constexpr std::int32_t kWrite = 3;

/// The number of groups from this one up to the root, counting no further
/// than `limit` + 1.
std::int32_t Depth(const CHierarchyMap& map, const CHierarchyMap::Uuid& uuid, std::int32_t limit)
{
    std::int32_t depth = 0;
    for (auto group = map.groups.find(uuid); group != map.groups.end() && depth <= limit;
         group = map.groups.find(group->second->parent_uuid))
        ++depth;
    return depth;
}

[[noreturn]] void ThrowNameTaken(const char* operation, bool dynamic)
{
    throw CLocalizedException(std::string(operation) + (dynamic ? ": dynamic" : ": static") +
                                  " group with same name already exist in target group",
                              dynamic ? kDynamicNameTaken : kStaticNameTaken);
}

/// Visits the subtree below a group breadth first: the computers of each
/// visited group, then its children with their depth below the top. With a
/// non-negative version guard a nested computer or group changed after it
/// refuses the operation.
template <class OnComputer, class OnGroup>
void WalkSubtree(const CHierarchyMap& map, const CHierarchyMap::Uuid& top, std::int64_t versionGuard,
                 const std::string& operation, OnComputer onComputer, OnGroup onGroup)
{
    // With a version guard of 40 a nested record with guard 41 refuses the operation and one with
    // 40 passes; -1 turns the check off. The top group's own guard is not checked here, so that is
    // left to the caller.
    const auto check = [versionGuard, &operation](const CDatabaseRecord& record, const char* kind)
    {
        if (versionGuard >= 0 && record.guard > versionGuard)
            throw CVersionConflictException(operation + ": version conflict in nested " + kind);
    };
    std::deque<std::pair<CHierarchyMap::Uuid, std::int32_t>> queue{{top, 0}};
    while (!queue.empty())
    {
        // Copies the entry, since pop_front destroys the one in the queue.
        const auto [uuid, depth] = queue.front();
        queue.pop_front();
        if (const auto computers = map.membersByGroup.find(uuid); computers != map.membersByGroup.end())
            for (const auto& computer : computers->second)
            {
                check(*computer, "computer");
                onComputer(*computer);
            }
        // The callbacks must not change the indices, because these iterators are in use while they
        // run.
        const auto [first, last] = map.childGroupsByParentUuid.equal_range(uuid);
        for (auto child = first; child != last; ++child)
        {
            check(*child->second, "group");
            onGroup(*child->second, depth + 1);
            queue.emplace_back(child->second->uuid, depth + 1);
        }
    }
}

}  // namespace

// Checks everything first, then stores the record, then adds it to the indices. A refusal can
// still leave parent_id or order set on the caller's record, but the map is unchanged.
void CHierarchyMap::CUniqueModifier::CreateGroup(CTransactionWork& work, const std::string& user,
                                                 const std::shared_ptr<CGroup>& group)
{
    // A caller that brings its own uuid must mark the group as new with guard -1.
    if (!group->uuid.is_nil() && group->guard != -1)
        throw std::runtime_error("CreateGroup: group is already stored");
    const auto parent = map->groups.find(group->parent_uuid);
    if (parent == map->groups.end())
        throw std::runtime_error("CreateGroup: parent group not found");
    // A dynamic group may be placed in a static or a dynamic one, a static group only in a static
    // one.
    const bool dynamic = IsDynamic(group->objectType);
    if (IsDynamic(parent->second->objectType) && !dynamic)
        throw std::runtime_error("CreateGroup: static group can not be created in dynamic group");
    group->parent_id = parent->second->id;
    if (!group->uuid.is_nil() && map->groups.count(group->uuid) != 0)
        throw std::runtime_error("CreateGroup: group is already created");

    // Starting at -1 gives the first dynamic child order 0. With dynamic siblings at 0, 1 and 4
    // the new group gets 5; gaps are not filled.
    std::int32_t highestOrder = -1;
    const auto [first, last] = map->childGroupsByParentUuid.equal_range(group->parent_uuid);
    for (auto child = first; child != last; ++child)
    {
        const CGroup& sibling = *child->second;
        // Names are compared exactly and within one objectType, so a static and a dynamic group
        // may share a name under the same parent.
        if (sibling.group_name == group->group_name && sibling.objectType == group->objectType)
            ThrowNameTaken("CreateGroup", dynamic);
        if (IsDynamic(sibling.objectType))
            highestOrder = std::max(highestOrder, sibling.order);
    }
    // A new dynamic group comes after its dynamic siblings.
    if (dynamic)
        group->order = highestOrder + 1;
    // The new group sits one below its parent: a parent at depth 98 is accepted and gives 99, a
    // parent at 99 is refused.
    if (Depth(*map, parent->first, kMaxDepth) > kMaxDepth - 1)
        throw CLocalizedException("CreateGroup: maximum depth in group tree was exceeded", kDepthExceeded);

    // The -1 has served as the mark of a new group and is replaced by 0 before the record is
    // stored.
    if (!group->uuid.is_nil())
        group->guard = 0;
    StoreNewRecord(work, user, *group);
    map->AddGroupToIndices(group);
    aclBuilder->rebuildAcl = true;
    aclBuilder->securityChanged = true;

    // The creator may use the group before the access list is rebuilt at
    // commit. Readers of the published map share its rights tables, which are
    // never written: the working copy takes a private copy first.
    if (const auto rights = map->userRights->find(user);
        rights != map->userRights->end() && rights->second.count(group->id) == 0)
    {
        // The pointers are equal only until the first copy, so several creations in one modifier
        // copy the table once. After the copy, the iterator found above still refers to the old
        // table; that is why the write looks the user up again.
        if (map->userRights == aclBuilder->published->userRights)
            map->userRights = std::make_shared<UserRights>(*map->userRights);
        (*map->userRights)[user][group->id][kGroupAccessType] = kWrite;
    }
    aclBuilder->groupsChanged = true;
}

// The record passed in must be separate from the stored one, as a move is seen by comparing their
// parents. For a move it checks the target, the subtree and the depth; for a dynamic group that
// stays it works out the new order. Siblings whose order had to change are appended to
// changedSiblings so that the caller learns of them.
void CHierarchyMap::CUniqueModifier::ModifyGroup(const std::shared_ptr<CGroup>& group,
                                                 std::int64_t versionGuard,
                                                 std::vector<std::shared_ptr<CGroup>>& changedSiblings)
{
    const auto storedEntry = map->groups.find(group->uuid);
    if (storedEntry == map->groups.end())
        throw std::runtime_error("ModifyGroup: group not found");
    const GroupPtr stored = storedEntry->second;
    const bool dynamic = IsDynamic(group->objectType);
    const bool moved = group->parent_uuid != stored->parent_uuid;

    // Maps the groups below the moved one to their depth under it, children at 1. It serves both
    // to refuse a target inside the subtree and to find how deep the subtree reaches.
    std::map<Uuid, std::int32_t> descendants;
    std::int32_t newParentDepth = 0;
    if (moved)
    {
        if (group->parent_uuid == group->uuid)
            throw std::runtime_error("ModifyGroup: group will be parent to itself");
        WalkSubtree(
            *map, group->uuid, versionGuard, "ModifyGroup", [](const CComputer&) {},
            [&descendants](const CGroup& child, std::int32_t depth)
            { descendants.emplace(child.uuid, depth); });
        const auto parent = map->groups.find(group->parent_uuid);
        if (parent == map->groups.end())
            throw std::runtime_error("ModifyGroup: target group not found");
        if (!dynamic && IsDynamic(parent->second->objectType))
            throw std::runtime_error("ModifyGroup: static group can not be moved to dynamic group");
        group->parent_id = parent->second->id;
        newParentDepth = Depth(*map, parent->first, kMaxDepth);
    }

    // The dynamic siblings in their sequence (the first of equal orders
    // stands for the value), the group itself included when it stays.
    std::map<std::int32_t, Uuid> orders;
    // Stays -1 unless the group itself is found among the dynamic children of the requested
    // parent.
    std::int32_t currentOrder = -1;
    const auto [first, last] = map->childGroupsByParentUuid.equal_range(group->parent_uuid);
    for (auto child = first; child != last; ++child)
    {
        const CGroup& sibling = *child->second;
        if (sibling.uuid != group->uuid && sibling.group_name == group->group_name &&
            sibling.objectType == group->objectType)
            ThrowNameTaken("ModifyGroup", dynamic);
        if (!IsDynamic(sibling.objectType))
            continue;
        orders.emplace(sibling.order, sibling.uuid);
        if (sibling.uuid == group->uuid)
            currentOrder = sibling.order;
    }

    // A moved dynamic group goes after its new siblings and any order the caller asked for is
    // replaced. Without a move, -1 keeps the present order. A static group's order is left alone.
    if (dynamic && moved)
        group->order = orders.empty() ? 0 : orders.rbegin()->first + 1;
    else if (dynamic && group->order == -1)
        group->order = currentOrder;
    else if (dynamic)
    {
        // The requested order is a position in the sequence.
        if (group->order < 0 || static_cast<std::size_t>(group->order) >= orders.size())
            throw std::runtime_error("ModifyGroup: dynamic group relative order is not correct");
        // With A, B and C at 0, 1 and 2, moving A to position 2 finds value 2, which is above A's
        // own 0, so A gets 3 and comes after C. Moving C to position 0 takes value 0 as it is, and
        // the siblings there have to give way.
        const std::int32_t atPosition = std::next(orders.begin(), group->order)->first;
        const std::int32_t newOrder = atPosition > currentOrder ? atPosition + 1 : atPosition;
        // Make room: push the siblings from the new value up, one value at a
        // time, until a free value or the group's own. A raised sibling is a
        // new record: the published map keeps the old one until the commit.
        for (std::int32_t value = newOrder;; ++value)
        {
            // In the case of C moving to 0, A is raised to 1 and B to 2. Value 2 is C's own, which
            // becomes free, so the loop stops and the sequence is C, A, B.
            const auto holder = orders.find(value);
            if (holder == orders.end() || holder->second == group->uuid)
                break;
            const auto sibling = map->groups.find(holder->second);
            if (sibling == map->groups.end())
                throw std::runtime_error("ModifyGroup: group not found - hierarchy is corrupted");
            auto raised = std::make_shared<CGroup>(*sibling->second);
            raised->order = value + 1;
            map->ReplaceGroupInIndices(raised);
            changedSiblings.push_back(raised);
            // The raised sibling is not entered again under its new value, so the next round still
            // finds the original holder of that value.
            orders.erase(holder);
        }
        group->order = newOrder;
    }

    if (moved)
    {
        // Such a target would cut the subtree off from the root and close a loop of parents.
        if (descendants.count(group->parent_uuid) != 0)
            throw std::runtime_error("ModifyGroup: target group is inside group subtree");
        std::int32_t deepest = 0;
        for (const auto& [uuid, depth] : descendants)
            deepest = std::max(deepest, depth);
        // The group lands at the new parent's depth plus 1 and its deepest descendant below that.
        // With two levels under the group, a parent at 96 gives 99 and is accepted, while one at
        // 97 gives 100 and is refused.
        if (newParentDepth + 1 + deepest > kMaxDepth)
            throw CLocalizedException("ModifyGroup: maximum depth in group tree was exceeded",
                                      kDepthExceeded);
        // Only a move sets these two flags; a rename or a new order leaves them as they are.
        aclBuilder->rebuildAcl = true;
        aclBuilder->securityChanged = true;
    }

    // The old entry is erased first because the erase goes by uuid, which both records share. The
    // caller's record then becomes the one in the map, so it must not be altered freely
    // afterwards.
    map->EraseGroupFromIndices(group->uuid);
    map->AddGroupToIndices(group);
    aclBuilder->groupsChanged = true;
}

// Appends the group and its whole subtree to the output lists, marked as removed, with a parent
// before its children. The top entry is the caller's own record; nested groups and computers are
// copies, since readers of the published map may share the originals.
void CHierarchyMap::CUniqueModifier::RemoveGroup(const std::shared_ptr<CGroup>& group,
                                                 std::int64_t versionGuard,
                                                 std::vector<std::shared_ptr<CGroup>>& groups,
                                                 std::vector<std::shared_ptr<CComputer>>& computers)
{
    group->removed = true;
    // The list may already hold groups from earlier calls; only those appended from here on are
    // erased below.
    const std::size_t firstRemoved = groups.size();
    groups.push_back(group);
    WalkSubtree(
        *map, group->uuid, versionGuard, "RemoveGroup",
        [&computers](const CComputer& computer)
        {
            computers.push_back(CopyComputer(computer));
            computers.back()->removed = true;
        },
        [&groups](const CGroup& child, std::int32_t)
        {
            groups.push_back(CopyGroup(child));
            groups.back()->removed = true;
        });
    // Erasing waits until the walk is over, because the walk iterates over the same indices. It
    // also means that a version conflict found halfway leaves the map whole, although the lists
    // are already partly filled.
    for (std::size_t index = firstRemoved; index < groups.size(); ++index)
        map->EraseGroupFromIndices(groups[index]->uuid);
    aclBuilder->rebuildAcl = true;
    aclBuilder->securityChanged = true;
    aclBuilder->groupsChanged = true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
