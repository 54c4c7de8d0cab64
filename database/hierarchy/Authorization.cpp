// Whether a console user may read, use or write an object of the group
// hierarchy, and whether he may choose a home group or grant the rights of a
// permission set.

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <mutex>
#include <set>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/AccessRights.h"
#include "database/hierarchy/AccessTypes.h"
#include "database/hierarchy/AclBuilder.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/SubtypeAccessType.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Security::CSecurityException;

constexpr const char* kGroupsAccessType = "00000000-0000-0000-7004-000000000000";
constexpr const char* kNoHomeGroup = "00000000-0000-0000-7001-000000000000";
constexpr std::int32_t kWrite = 3;

std::int32_t RequiredLevel(bool read, bool use, bool write)
{
    return write ? 3 : use ? 2 : read ? 1 : 0;
}

/// The level a permission set asks for: access 1 read, 5 use, 2 write.
std::int32_t RequestedLevel(std::int32_t access)
{
    switch (access)
    {
        case 1:
            return 1;
        case 5:
            return 2;
        case 2:
            return 3;
        default:
            return 0;
    }
}

/// The general access type that also decides a task or trigger subtype's
/// access type: the client tasks' one for the 2000 family, the server
/// tasks' one for the 1000 family (whose counterpart is the 3000 family);
/// empty for any other access type.
std::string GeneralAccessType(const std::string& accessType)
{
    const std::string counterpart = GetCounterpartAccessType(accessType);
    if (counterpart.size() < 3)
        return {};
    const std::string family = counterpart.substr(0, counterpart.size() - 3) + "000";
    if (family == "00000000-0000-0000-7004-000000002000")
        return "00000000-0000-0000-7004-000000000018";
    if (family == "00000000-0000-0000-7004-000000003000")
        return "00000000-0000-0000-7004-000000000017";
    return {};
}

}  // namespace

bool CHierarchyMap::IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool use,
                                     bool write)
{
    // Answered from memory only: the published map is loaded by the first
    // exclusive modification, and a check never reaches the database.
    std::lock_guard lock(hierarchyMutex);
    return IsUserAuthorizedInternal(user, object, read, use, write);
}

bool CHierarchyMap::IsUserAuthorizedInternal(const std::string& user, const std::string& object, bool read,
                                             bool use, bool write) const
{
    const auto record = users.find(user);
    if (record == users.end())
        throw CSecurityException("IsUserAuthorizedInternal: unknown user");
    Uuid uuid{};
    try
    {
        uuid = ParseUuid(object);
    }
    catch (const std::exception&)
    {
        return false;
    }
    const std::int32_t required = RequiredLevel(read, use, write);
    const auto rights = userRights->find(user);

    // A computer is decided by its group, a group by itself.
    std::optional<Uuid> group;
    if (const auto computer = members.find(uuid); computer != members.end())
        group = computer->second->parent_uuid;
    else if (groups.count(uuid) != 0)
        group = uuid;
    if (group)
        return rights != userRights->end() &&
               GetAccessLevel(*this, rights->second, kGroupsAccessType, *group, false) >= required;

    // Any other placed object by the user's access list row.
    if (const auto acl = objectAcl->find(user); acl != objectAcl->end())
        if (const auto row = acl->second.find(object); row != acl->second.end())
            return row->second->write || (row->second->use ? 2 : row->second->read ? 1 : 0) >= required;

    // Otherwise the object is an access type: tree-wide ones count anywhere,
    // the others in the user's home group for them and above.
    if (rights == userRights->end())
        return false;
    if (accessTypeCatalogue.IsPredefinedIdentifier(object))
        return GetAccessLevel(*this, rights->second, object, {}, true) >= required;
    const std::string homeGroup =
        GetStrongestHomeGroup(*record->second, accessTypeCatalogue, object, std::nullopt, std::nullopt);
    return GetAccessLevel(*this, rights->second, object, ParseUuid(homeGroup), false) >= required;
}

bool CHierarchyMap::IsUserAuthorized(CTransactionWork& work, const std::string& user,
                                     const std::string& object, bool read, bool use, bool write)
{
    // A registered builder means the transaction holds the working copy's
    // lock; the working copy's rights are those from before the transaction.
    const auto builder = work.GetTransactionCallback<CAclBuilder>(kAclBuilderCallbackName);
    if (!builder)
        return IsUserAuthorized(user, object, read, use, write);
    if (builder->newObjects.count(object) != 0)
        return true;
    return builder->workingCopy->IsUserAuthorizedInternal(user, object, read, use, write);
}

void CHierarchyMap::AuthorizeUser(const std::string& user, const std::string& object, bool read, bool use,
                                  bool write)
{
    if (!IsUserAuthorized(user, object, read, use, write))
        throw CSecurityException(RefusalText("AuthorizeUser: ", user, object, read, use, write));
}

void CHierarchyMap::AuthorizeUser(const std::string& user, const char* object, bool read, bool use,
                                  bool write)
{
    AuthorizeUser(user, std::string(object), read, use, write);
}

void CHierarchyMap::AuthorizeUser(const std::string& user, const Uuid& object, bool read, bool use,
                                  bool write)
{
    AuthorizeUser(user, boost::uuids::to_string(object), read, use, write);
}

std::string CHierarchyMap::SubtypeAccessObject(std::int32_t objectType, std::int32_t objectSubtype)
{
    return GetSubtypeAccessType(objectType, objectSubtype);
}

void CHierarchyMap::AuthorizeUser(const std::string& user, const std::string& domain, std::int32_t objectType,
                                  std::int32_t objectSubtype, bool read, bool use, bool write)
{
    const std::string typeObject = SubtypeAccessObject(objectType, objectSubtype);
    if (!typeObject.empty() && IsUserAuthorized(user, typeObject, read, use, write))
        return;
    if (IsUserAuthorized(user, domain, read, use, write))
        return;
    std::string text = "AuthorizeUser: User " + user + " is not authorized to access object of type " +
                       std::to_string(objectType) + ", subtype " + std::to_string(objectSubtype) +
                       " and domain " + domain + " for:";
    if (read)
        text += " read";
    if (use)
        text += " use";
    if (write)
        text += " write";
    throw CSecurityException(text);
}

std::string CHierarchyMap::RefusalText(const std::string& prefix, const std::string& user,
                                       const std::string& object, bool read, bool use, bool write)
{
    std::string text = prefix + "User " + user + " is not authorized to access object " + object + " for:";
    if (read)
        text += " read";
    if (use)
        text += " use";
    if (write)
        text += " write";
    return text;
}

void CHierarchyMap::CheckHomeGroupInternal(const std::string& user, const std::string& homeGroup) const
{
    if (homeGroup == kNoHomeGroup)
        return;
    const auto rights = userRights->find(user);
    if (rights == userRights->end())
        throw CSecurityException("CheckHomeGroupInternal: unknown user " + user);
    std::int32_t highest = -1;
    for (auto group = groups.find(ParseUuid(homeGroup)); group != groups.end();
         group = groups.find(group->second->parent_uuid))
        if (const auto entries = rights->second.find(group->second->id); entries != rights->second.end())
            for (const auto& [accessType, level] : entries->second)
                highest = std::max(highest, level);
    if (highest != kWrite)
        throw CSecurityException(
            "CheckHomeGroupInternal: There isn't any write access for selected home group " + homeGroup +
            " for user " + user);
}

void CHierarchyMap::CheckUserAccessRightsInternal(const std::string& user,
                                                  const std::vector<CAccessRightRequest>& request,
                                                  std::vector<CUnresolvedRight>& unresolved) const
{
    unresolved.clear();
    // The asked groups, and the highest level asked per access type.
    std::set<Uuid> askedGroups;
    std::map<std::string, std::int32_t> askedTypes;
    for (const auto& right : request)
    {
        Uuid uuid{};
        try
        {
            uuid = ParseUuid(right.object);
        }
        catch (const std::exception&)
        {
            uuid = Uuid{};  // not a group; checked as an access type that nothing grants
        }
        if (groups.count(uuid) != 0)
        {
            askedGroups.insert(uuid);
            continue;
        }
        auto& level = askedTypes.emplace(right.object, 0).first->second;
        level = std::max(level, RequestedLevel(right.access));
    }
    const auto rights = userRights->find(user);
    if (rights == userRights->end())
        throw CSecurityException("CheckUserAccessRightsInternal: unknown user " + user);
    if (askedGroups.empty())
    {
        for (const auto& [accessType, level] : askedTypes)
            unresolved.push_back({accessType, level});
        return;
    }
    for (const auto& group : askedGroups)
        for (const auto& [accessType, required] : askedTypes)
        {
            const std::int32_t own = GetAccessLevel(*this, rights->second, accessType, group, false);
            const std::string general = GeneralAccessType(accessType);
            const std::int32_t byGeneral =
                general.empty() ? -1 : GetAccessLevel(*this, rights->second, general, group, false);
            if (own == -1 && byGeneral == -1)
                unresolved.push_back({accessType, required});
            else if (required > std::max(own, byGeneral))
                throw CSecurityException("CheckUserAccessRightsInternal: inaccessible access level " +
                                         accessType + " in group " + boost::uuids::to_string(group) +
                                         " for user " + user);
        }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
