/*
 * Answers queries on the modifier's working copy: single records, group paths, name searches and
 * the comparison of a group's computers with a wanted list. Text overloads parse the uuid and pass
 * on to the binary ones. Records leave as copies, so changing one does not change the map. Nothing
 * here takes a lock; the queries rely on the one the modifier holds from its construction.
 */
#include <boost/uuid/uuid_io.hpp>
#include <deque>

#include "database/dal/UuidText.h"
#include "database/hierarchy/RecordCopies.h"
#include "database/hierarchy/UniqueModifier.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

/// An empty text names no group.
boost::uuids::uuid ParseGroupText(const std::string& text)
{
    return text.empty() ? boost::uuids::uuid{} : ParseUuidText(text);
}

}  // namespace

std::shared_ptr<CComputer> CHierarchyMap::CUniqueModifier::GetComputer(const std::string& uuid) const
{
    // An empty text goes to the parser as it is, unlike in GetGroupPath, which maps it to the nil
    // uuid first.
    return GetComputer(ParseUuidText(uuid));
}

std::shared_ptr<CComputer> CHierarchyMap::CUniqueModifier::GetComputer(const Uuid& uuid) const
{
    const auto stored = map->members.find(uuid);
    return stored == map->members.end() ? nullptr : CopyComputer(*stored->second);
}

std::shared_ptr<CGroup> CHierarchyMap::CUniqueModifier::GetGroup(const std::string& uuid) const
{
    return GetGroup(ParseUuidText(uuid));
}

std::shared_ptr<CGroup> CHierarchyMap::CUniqueModifier::GetGroup(const Uuid& uuid) const
{
    const auto stored = map->groups.find(uuid);
    return stored == map->groups.end() ? nullptr : CopyGroup(*stored->second);
}

std::string CHierarchyMap::CUniqueModifier::GetGroupPath(const Uuid& uuid) const
{
    // Points into the stored records instead of copying the names, which the modifier's lock keeps
    // in place meanwhile.
    std::vector<const std::string*> names;
    // Climbs by parent uuid until one is not in the map, so the parent links must not form a
    // cycle.
    for (auto group = map->groups.find(uuid); group != map->groups.end();
         group = map->groups.find(group->second->parent_uuid))
        names.push_back(&group->second->group_name);
    if (names.empty())
        return "\\";
    // Root first: the names were collected from the group upwards.
    std::string path = *names.back();
    // For C below B below A the names are {C, B, A}: the path starts as "A" and grows to "A\B\C".
    for (auto name = std::next(names.rbegin()); name != names.rend(); ++name)
        path += '\\' + **name;
    return path;
}

std::string CHierarchyMap::CUniqueModifier::GetGroupPath(const std::string& uuid) const
{
    return GetGroupPath(ParseGroupText(uuid));
}

void CHierarchyMap::CUniqueModifier::FindComputersByName(const std::string& name,
                                                         std::set<std::string>& uuids) const
{
    const auto [first, last] = map->computersByName.equal_range(name);
    for (auto entry = first; entry != last; ++entry)
        uuids.insert(boost::uuids::to_string(entry->second->uuid));
}

std::string CHierarchyMap::CUniqueModifier::ResolveGroupByNames(const std::string& start,
                                                                const std::vector<std::string>& names) const
{
    // The start group is not looked up: with no names its uuid comes back even if the map does not
    // know it.
    Uuid current = ParseGroupText(start);
    for (const auto& name : names)
    {
        const auto [first, last] = map->childGroupsByParentUuid.equal_range(current);
        auto child = first;
        // Siblings are compared one by one and with regard to case, unlike the computer search by
        // name.
        while (child != last && child->second->group_name != name)
            ++child;
        if (child == last)
            return {};
        current = child->second->uuid;
    }
    return boost::uuids::to_string(current);
}

void CHierarchyMap::CUniqueModifier::DiffGroupComputers(
    const WantedComputers& wanted, bool uuidMode, const Uuid& group,
    std::vector<std::shared_ptr<CComputer>>& creations,
    std::vector<std::shared_ptr<CComputer>>& modifications,
    std::vector<std::shared_ptr<CComputer>>& removals) const
{
    // Orders keys as `wanted` does, so a stored "PC1" also covers a wanted "pc1" and no second
    // computer is created.
    std::set<std::string, CCaseInsensitiveLess> seen;
    if (const auto stored = map->membersByGroup.find(group); stored != map->membersByGroup.end())
        for (const auto& computer : stored->second)
        {
            // In uuid mode the name is part of the key, so a stored computer whose uuid is wanted
            // under another name yields a removal and a creation.
            std::string key = uuidMode
                                  ? boost::uuids::to_string(computer->uuid) + ";" + computer->computer_name
                                  : computer->computer_name;
            const auto entry = wanted.find(key);
            if (entry == wanted.end())
                removals.push_back(CopyComputer(*computer));
            else if (!uuidMode && computer->computer_comment != entry->second)
            {
                auto changed = CopyComputer(*computer);
                changed->computer_comment = entry->second;
                modifications.push_back(std::move(changed));
            }
            seen.insert(std::move(key));
        }
    // What no stored computer matched is new. By name, with A and B stored and A (new comment) and
    // C wanted, A is modified, B removed and C created.
    for (const auto& [key, comment] : wanted)
    {
        if (seen.count(key) != 0)
            continue;
        auto computer = std::make_shared<CComputer>();
        computer->parent_uuid = group;
        if (uuidMode)
        {
            // "uuid;name": a computer that keeps the uuid it has elsewhere.
            computer->guard = 0;
            // The uuid text fills positions 0 to 35 and the separator 36, so the name starts at
            // 37; a shorter key makes substr throw.
            computer->uuid = ParseUuidText(key.substr(0, 36));
            computer->computer_name = key.substr(37);
        }
        else
        {
            computer->computer_name = key;
            computer->computer_comment = comment;
        }
        creations.push_back(std::move(computer));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
