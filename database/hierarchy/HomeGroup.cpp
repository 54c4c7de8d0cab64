// The home group of a console user: the static group in which the objects he
// creates are placed.

#include <boost/uuid/uuid_io.hpp>
#include <mutex>
#include <set>

#include "database/hierarchy/AccessTypes.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/SubtypeAccessType.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Narrows in steps: an explicit home group is returned at once, whatever rights the user holds;
// otherwise the groups of his qualifying rights on the governing access types become candidates,
// and the candidate with the most qualifying rights wins. The subtype's own access type is tried
// alone first; `accessType` and the catalogue's types are consulted only when it yields no group.
// An empty answer means that no candidate was found.
std::string CHierarchyMap::GetHomeGroupInternal(const CUser& user,
                                                const CStaticObjectTypeIdentifierTable& catalogue,
                                                const std::optional<std::string>& accessType,
                                                const std::optional<std::int32_t>& objectType,
                                                const std::optional<std::int32_t>& objectSubtype, bool read,
                                                bool use, bool write)
{
    if (!user.homeGroup.is_nil())
        return boost::uuids::to_string(user.homeGroup);

    // One matching level is enough. With all three flags false nothing qualifies, so only an
    // explicit home group can be returned.
    const auto qualifies = [&](const CAccessTypeRight& right)
    { return (read && right.read) || (use && right.use) || (write && right.write); };
    // Adds the group of every qualifying right on the access type.
    std::set<Uuid> candidates;
    const auto addGroupsOf = [&](const std::string& type)
    {
        // The comparison is on text, so `type` must have the lower-case form that to_string
        // writes; the same uuid in upper case matches nothing.
        for (const auto& right : user.accessTypeRights)
            if (qualifies(right) && boost::uuids::to_string(right.accessType) == type)
                candidates.insert(right.group);
    };

    // Type and subtype count only as a pair; one given without the other is treated as if neither
    // were.
    const bool typed = objectType.has_value() && objectSubtype.has_value();
    if (typed)
    {
        // The subtype's own access type decides when it gives a group.
        const std::string subtypeAccessType = GetSubtypeAccessType(*objectType, *objectSubtype);
        if (!subtypeAccessType.empty())
            addGroupsOf(subtypeAccessType);
    }
    // Also reached when the subtype has an access type of its own but the user holds no qualifying
    // right on it.
    if (candidates.empty())
    {
        if (!accessType && !typed)
            return {};
        std::vector<std::string> types;
        if (accessType)
            types.push_back(*accessType);
        if (typed)
            for (auto& type : GetAccessTypesForObject(catalogue, *objectType, *objectSubtype))
                types.push_back(std::move(type));
        // The groups of all types land in one set, so the order of `types` has no effect on the
        // choice.
        for (const auto& type : types)
            addGroupsOf(type);
    }
    if (candidates.empty())
        return {};

    // The group with the most qualifying rights of any access type; the
    // first of equal ones.
    const Uuid* chosen = nullptr;
    std::size_t chosenCount = 0;
    for (const auto& group : candidates)
    {
        // The count covers rights on any access type, not just the governing ones that made the
        // group a candidate. With write asked, a group with write on one governing type counts 1,
        // and a group with write on that type and two unrelated ones counts 3 and is chosen.
        std::size_t count = 0;
        for (const auto& right : user.accessTypeRights)
            if (right.group == group && qualifies(right))
                ++count;
        // The set is walked in ascending uuid order and the comparison is strict, so a tie goes to
        // the smallest uuid, regardless of the order of the user's rights.
        if (chosen == nullptr || count > chosenCount)
        {
            chosen = &group;
            chosenCount = count;
        }
    }
    return boost::uuids::to_string(*chosen);
}

// Each call asks for a single level, so a stronger level beats a larger number of weaker rights: a
// group with one governing write wins over a group with three reads. An explicit home group
// already ends the search in the first call.
std::string CHierarchyMap::GetStrongestHomeGroup(const CUser& user,
                                                 const CStaticObjectTypeIdentifierTable& catalogue,
                                                 const std::optional<std::string>& accessType,
                                                 const std::optional<std::int32_t>& objectType,
                                                 const std::optional<std::int32_t>& objectSubtype)
{
    std::string group =
        GetHomeGroupInternal(user, catalogue, accessType, objectType, objectSubtype, false, false, true);
    if (group.empty())
        group =
            GetHomeGroupInternal(user, catalogue, accessType, objectType, objectSubtype, false, true, false);
    if (group.empty())
        group =
            GetHomeGroupInternal(user, catalogue, accessType, objectType, objectSubtype, true, false, false);
    return group;
}

std::string CHierarchyMap::FindHomeGroup(const std::string& user,
                                         const std::optional<std::string>& accessType,
                                         const std::optional<std::int32_t>& objectType,
                                         const std::optional<std::int32_t>& objectSubtype) const
{
    const auto found = users.find(user);
    // An unknown user is an error, while a known user without a qualifying right gets an empty
    // text; callers can tell the two apart.
    if (found == users.end())
        throw Brix::Common::Security::CSecurityException("GetHomeGroupInternal: unknown user");
    return GetStrongestHomeGroup(*found->second, accessTypeCatalogue, accessType, objectType, objectSubtype);
}

std::string CHierarchyMap::GetHomeGroup(const std::string& user, const std::optional<std::string>& accessType,
                                        const std::optional<std::int32_t>& objectType,
                                        const std::optional<std::int32_t>& objectSubtype)
{
    // Taken before the load and kept through the look-up, because FindHomeGroup reads `users` and
    // the catalogue without locking.
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    return FindHomeGroup(user, accessType, objectType, objectSubtype);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
