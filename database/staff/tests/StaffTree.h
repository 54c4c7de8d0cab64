#pragma once

// Staff trees built in memory for the tests of the hierarchy's indexes and
// queries: records made from uuid texts and loaders that hand them over.

#include <boost/uuid/string_generator.hpp>
#include <memory>
#include <string>
#include <vector>

#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Testing
{

using StaffHierarchy = Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroupHierarchy;
using StaffGroupPtr = std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroup>;
using StaffUserPtr = std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUser>;
using ConsoleUserPtr = std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CUserSecurity::CUser>;

inline boost::uuids::uuid Uuid(const std::string& text)
{
    return text.empty() ? boost::uuids::uuid{} : boost::uuids::string_generator()(text);
}

inline StaffGroupPtr StaffGroup(const std::string& uuid, const std::string& parent, std::int32_t id,
                                const std::string& name)
{
    auto group = std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroup>();
    group->uuid = Uuid(uuid);
    group->parentUuid = Uuid(parent);
    group->id = id;
    group->name = name;
    return group;
}

inline StaffUserPtr StaffMember(const std::string& uuid, const std::string& parent, std::int32_t id,
                                const std::string& name, const std::string& sid = {})
{
    auto user = std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUser>();
    user->uuid = Uuid(uuid);
    user->parentUuid = Uuid(parent);
    user->id = id;
    user->name = name;
    user->SID = sid;
    user->data.set_sid(sid);
    return user;
}

/// One access row of a console user: the object and the read, use and
/// write flags, under a permission set of its own.
struct CAccessRowSpec
{
    std::string object;
    bool read = false;
    bool use = false;
    bool write = false;
};

inline ConsoleUserPtr ConsoleUser(const std::string& uuid, const std::vector<CAccessRowSpec>& rows)
{
    auto user = std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CUserSecurity::CUser>();
    user->userUuid = Uuid(uuid);
    std::uint8_t permissionSet = 1;
    for (const auto& row : rows)
    {
        boost::uuids::uuid set{};
        set.data[15] = permissionSet++;
        user->accessRows.push_back({set, Uuid(row.object), row.read, row.use, row.write});
    }
    return user;
}

/// Loaders that hand out the given records on every load.
inline void InstallTree(StaffHierarchy& hierarchy, std::vector<StaffGroupPtr> groups,
                        std::vector<StaffUserPtr> users, std::vector<ConsoleUserPtr> consoleUsers = {})
{
    hierarchy.hierarchyLoader = [groups, users](auto& loadedGroups, auto& loadedUsers)
    {
        loadedGroups = groups;
        loadedUsers = users;
    };
    hierarchy.usersLoader = [consoleUsers](auto& loaded) { loaded = consoleUsers; };
}

}  // namespace Brix::Testing
