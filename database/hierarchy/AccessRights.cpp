/*
 * Turns a user's rights on groups into access list rows for single objects. BuildUserRightsTable
 * first reduces the user's entries to one level per group and access type. BuildUserAcl then takes
 * each placement, resolves the best level its access types give through the group tree, adjusts it
 * by the rules for built-in objects and writes a row if at least read remains. Levels are ordered
 * numbers throughout, so rights are combined by taking the maximum.
 */
#include "database/hierarchy/AccessRights.h"

#include <algorithm>
#include <array>
#include <boost/uuid/uuid_io.hpp>
#include <deque>

#include "database/dal/UuidText.h"
#include "database/hierarchy/AccessTypes.h"
#include "database/hierarchy/SubtypeAccessType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// Lies below 0, which stands for an entry that grants nothing. Both are below kRead, and a maximum
// lets any real entry win over a missing one.
constexpr std::int32_t kNoEntry = -1;
constexpr std::int32_t kRead = 1;
constexpr std::int32_t kUse = 2;
constexpr std::int32_t kWrite = 3;

namespace ObjectTypes
{
constexpr std::int32_t kSecurityUser = 20;
constexpr std::int32_t kSecurityGroup = 21;
constexpr std::int32_t kCompetence = 23;
constexpr std::int32_t kClientTask = 50;
constexpr std::int32_t kPolicy = 80;
}  // namespace ObjectTypes

/// Policies that only the system user sees.
constexpr std::array kSystemOnlyPolicies = {
    "00000000-0000-0000-7019-000000000031",
    "00000000-0000-0000-7019-000000000046",
    "00000000-0000-0000-7019-00000000005c",
};

/// Policies a user may read when any group of the tree grants him one of
/// their access types, even where the policy itself lies out of his reach.
constexpr std::array kTreeWidePolicies = {
    "00000000-0000-0000-7019-000000000034", "00000000-0000-0000-7019-000000000044",
    "00000000-0000-0000-7019-000000000042", "00000000-0000-0000-7019-000000000038",
    "00000000-0000-0000-7019-000000000036", "00000000-0000-0000-7019-000000000055",
    "00000000-0000-0000-7019-000000000056", "00000000-0000-0000-7019-000000000057",
    "00000000-0000-0000-7019-000000000058", "00000000-0000-0000-7019-000000000059",
    "00000000-0000-0000-7019-000000000032", "00000000-0000-0000-7019-00000000004f",
    "00000000-0000-0000-7019-000000000040", "00000000-0000-0000-7019-000000000041",
    "00000000-0000-0000-7019-000000000003", "00000000-0000-0000-7019-000000000002",
    "00000000-0000-0000-7019-000000000001",
};

// The system user keeps his resolved level on this competence; the next one is held at read for
// him as well.
constexpr const char* kCompetenceReadUnlessSystem = "00000000-0000-0000-7009-000000000006";
constexpr const char* kCompetenceReadOnly = "00000000-0000-0000-7009-000000000007";
constexpr std::array kHiddenCompetences = {
    "00000000-0000-0000-7009-00000000000b",
    "00000000-0000-0000-7009-00000000000c",
};
constexpr std::array kReadOnlySecurityGroups = {
    "00000000-0000-0000-7010-000000000003",
    "00000000-0000-0000-7010-000000000004",
};
constexpr std::array kHiddenSecurityGroups = {
    "00000000-0000-0000-7010-000000000005",
    "00000000-0000-0000-7010-000000000006",
};
constexpr const char* kSystemOnlyClientTask = "00000000-0000-0000-7005-00000000001b";

// Compares text exactly, so the lists must be written in the lower-case form that to_string
// produces.
template <std::size_t N>
bool IsOneOf(const std::string& text, const std::array<const char*, N>& list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* entry) { return text == entry; });
}

// The highest flag decides and implies the lower ones: write without read still gives 3, which
// later sets all three flags of the row.
std::int32_t LevelOf(bool read, bool use, bool write)
{
    return write ? kWrite : use ? kUse : read ? kRead : 0;
}

// Looks at this one group only; inheritance is the business of GetAccessLevel.
std::int32_t EntryLevel(const UserRightsTable& rights, std::int32_t groupId, const std::string& accessType)
{
    const auto group = rights.find(groupId);
    if (group == rights.end())
        return kNoEntry;
    const auto entry = group->second.find(accessType);
    return entry == group->second.end() ? kNoEntry : entry->second;
}

/// The level the placement's access types give the user, with the tree-wide
/// fallback of the listed policies; -1 when nothing applies.
std::int32_t ResolvePlacementLevel(const CHierarchyMap& map, const UserRightsTable& rights,
                                   const CObjectPlacement& placement, const std::string& objectUuid,
                                   bool systemUser)
{
    // The subtype's own access type joins those of the catalogue, and the best level among them
    // counts. With no access type at all the result stays -1.
    std::vector<std::string> accessTypes =
        GetAccessTypesForObject(map.accessTypeCatalogue, placement.objectType, placement.objectSubtype);
    if (std::string subtype = GetSubtypeAccessType(placement.objectType, placement.objectSubtype);
        !subtype.empty())
        accessTypes.push_back(std::move(subtype));
    const bool treeWideFallback =
        placement.objectType == ObjectTypes::kPolicy && !systemUser && IsOneOf(objectUuid, kTreeWidePolicies);
    std::int32_t level = kNoEntry;
    for (const auto& accessType : accessTypes)
    {
        // The group and its ancestors are asked first. Only when they give 0 or -1 does a listed
        // policy look across the tree, where a found 2 is lowered to 1, while 1 and 3 stay as they
        // are.
        std::int32_t found = GetAccessLevel(map, rights, accessType, placement.groupUuid, false);
        if (found <= 0 && treeWideFallback)
        {
            // Seen elsewhere in the tree: readable, but used only with write.
            found = GetAccessLevel(map, rights, accessType, placement.groupUuid, true);
            if (found == kUse)
                found = kRead;
        }
        level = std::max(level, found);
    }
    return level;
}

/// Applies the rules of the built-in objects to a resolved level of at least
/// read; the result is below read when the object gets no row.
std::int32_t ApplyObjectRules(std::int32_t level, const CObjectPlacement& placement,
                              const std::string& objectUuid, bool systemUser)
{
    // The order of the checks matters, since the first rule that applies returns. Rules without a
    // test for systemUser bind the system user too.
    switch (placement.objectType)
    {
        case ObjectTypes::kPolicy:
            // Subtype 0 hides a policy from other users just as the list does, even when they hold
            // write.
            if ((IsOneOf(objectUuid, kSystemOnlyPolicies) || placement.objectSubtype == 0) && !systemUser)
                return kNoEntry;
            // Caps the level without raising it: 3 becomes 2, and 1 stays 1.
            if (placement.objectSubtype == 1 && !systemUser)
                return std::min(level, kUse);
            return level;
        case ObjectTypes::kCompetence:
            if (objectUuid == kCompetenceReadUnlessSystem && !systemUser)
                return kRead;
            if (objectUuid == kCompetenceReadOnly)
                return kRead;
            if (IsOneOf(objectUuid, kHiddenCompetences))
                return kNoEntry;
            return level;
        case ObjectTypes::kSecurityGroup:
            // Replaces the level instead of capping it, which comes to the same because callers
            // pass at least read.
            if (IsOneOf(objectUuid, kReadOnlySecurityGroups))
                return kRead;
            if (IsOneOf(objectUuid, kHiddenSecurityGroups))
                return kNoEntry;
            return level;
        case ObjectTypes::kClientTask:
            if (objectUuid == kSystemOnlyClientTask && !systemUser)
                return kNoEntry;
            return level;
        default:
            return level;
    }
}

}  // namespace

// Without treeWide, takes the highest level on the path from the group up to its last known
// ancestor. With read on a group and write on its parent the result is 3, so a lower entry further
// down does not restrict an inherited one. An unknown group gives -1. With treeWide the group
// argument is not used.
std::int32_t GetAccessLevel(const CHierarchyMap& map, const UserRightsTable& rights,
                            const std::string& accessType, const boost::uuids::uuid& group, bool treeWide)
{
    std::int32_t level = kNoEntry;
    if (!treeWide)
    {
        // Ends when a parent uuid is not among the groups, so the root's parent must not be a
        // known group and the parents must not form a cycle.
        for (auto found = map.groups.find(group); found != map.groups.end();
             found = map.groups.find(found->second->parent_uuid))
            level = std::max(level, EntryLevel(rights, found->second->id, accessType));
        return level;
    }
    const auto root = map.groups.find(map.rootStaticGroup);
    if (root == map.groups.end())
        return level;
    // Visits the root and everything below it level by level. The queue empties only if the child
    // links form a tree.
    std::deque<std::int32_t> queue{root->second->id};
    while (!queue.empty())
    {
        const std::int32_t id = queue.front();
        queue.pop_front();
        level = std::max(level, EntryLevel(rights, id, accessType));
        const auto [first, last] = map.childGroupsByParentId.equal_range(id);
        for (auto child = first; child != last; ++child)
            queue.push_back(child->second->id);
    }
    return level;
}

// The table is keyed by the ids of this map's groups, so it must be used with the same map.
// Entries for groups the map does not hold are dropped.
UserRightsTable BuildUserRightsTable(const CHierarchyMap& map, const CUserSecurity::CUser& user)
{
    UserRightsTable table;
    for (const auto& entry : user.accessTypeRights)
    {
        const auto group = map.groups.find(entry.group);
        if (group == map.groups.end())
            continue;
        const std::int32_t level = LevelOf(entry.read, entry.use, entry.write);
        auto [stored, inserted] =
            table[group->second->id].emplace(boost::uuids::to_string(entry.accessType), level);
        // emplace leaves an existing level alone, so repeated entries are merged by hand: use
        // followed by write gives 3, and so does the reverse order.
        if (!inserted)
            stored->second = std::max(stored->second, level);
    }
    return table;
}

// Appends to rows without clearing them and writes one row per placement, so an object placed in
// two groups can get two rows. The rights must be those of the user named by userUuid.
void BuildUserAcl(const CHierarchyMap& map, const std::string& userUuid, const UserRightsTable& rights,
                  const std::vector<std::shared_ptr<CObjectPlacement>>& placements,
                  std::vector<std::shared_ptr<CObjectAcl>>& rows)
{
    const boost::uuids::uuid user = ParseUuidText(userUuid);
    // Decided by exact text, so userUuid has to be spelled like kSystemUser.
    const bool systemUser = userUuid == CHierarchyMap::kSystemUser;
    for (const auto& placement : placements)
    {
        const std::string objectUuid = boost::uuids::to_string(placement->objectUuid);
        std::int32_t level = ResolvePlacementLevel(map, rights, *placement, objectUuid, systemUser);
        if (level < kRead)
        {
            // Every user may read his own account, whatever his rights.
            if (placement->objectType != ObjectTypes::kSecurityUser || placement->objectUuid != user)
                continue;
            level = kRead;
        }
        // Runs after the own-account exception, so it receives at least read. It can still
        // withdraw the row, which is why the level is tested again.
        level = ApplyObjectRules(level, *placement, objectUuid, systemUser);
        if (level < kRead)
            continue;
        auto row = std::make_shared<CObjectAcl>();
        row->objectId = placement->objectId;
        row->objectUuid = placement->objectUuid;
        row->objectType = placement->objectType;
        row->groupId = placement->groupId;
        row->groupUuid = placement->groupUuid;
        row->hierarchyStart = -1;
        row->hierarchyEnd = -1;
        row->userUuid = user;
        row->userUuidText = userUuid;
        // A row exists only from read upwards, so this flag is constant. Level 2 adds use, and
        // level 3 adds use and write.
        row->read = true;
        row->use = level >= kUse;
        row->write = level >= kWrite;
        rows.push_back(std::move(row));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
