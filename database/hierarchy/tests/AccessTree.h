#pragma once

// A small loaded group tree with console users, for the access decision tests:
//
//   root (1) ─┬─ lost and found (2) ··· stray (30, parent id 99: unreachable by id)
//             ├─ A (10) ── A1 (11)      computer 500 in A1
//             └─ B (20)                 computer 501 in B

#include <memory>
#include <string>
#include <vector>

#include "database/hierarchy/AccessRights.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/tests/TreeRecords.h"

namespace Brix::Testing::AccessTree
{
using namespace Brix::Testing::TreeRecords;

inline const std::string kA = "00000000-0000-0000-0000-00000000000a";
inline const std::string kA1 = "00000000-0000-0000-0000-0000000000a1";
inline const std::string kB = "00000000-0000-0000-0000-00000000000b";
inline const std::string kStray = "00000000-0000-0000-0000-0000000000c0";
/// A group uuid that no loaded group has.
inline const std::string kUnknownGroup = "00000000-0000-0000-0000-0000000000ff";
inline const std::string kComputerA1 = "00000000-0000-0000-0000-0000000c00a1";
inline const std::string kComputerB = "00000000-0000-0000-0000-0000000c000b";

inline const std::string kSystem = "00000000-0000-0000-7002-000000000001";
inline const std::string kAlice = "00000000-0000-0000-0000-0000000a11ce";
/// A console user without an access list.
inline const std::string kBob = "00000000-0000-0000-0000-000000000b0b";

/// Access types.
inline const std::string kGroups = kGroupAccessType;
inline const std::string kPolicies = "00000000-0000-0000-7004-000000000022";
inline const std::string kClientTasks = "00000000-0000-0000-7004-000000000018";

/// One grant of a user: the flags on an access type in a group.
struct CGrant
{
    std::string group;
    std::string accessType;
    bool read = false;
    bool use = false;
    bool write = false;
};

inline CGrant Read(const std::string& group, const std::string& type)
{
    return {group, type, true, false, false};
}
inline CGrant Use(const std::string& group, const std::string& type)
{
    return {group, type, true, true, false};
}
inline CGrant Write(const std::string& group, const std::string& type)
{
    return {group, type, true, true, true};
}

class CAccessTree
{
public:
    CAccessTree()
    {
        map.hierarchyLoader = [](auto& groups, auto& computers)
        {
            groups = {Group(kRoot, "", 1, -1), Group(kLost, kRoot, 2, 1), Group(kA, kRoot, 10, 1),
                      Group(kA1, kA, 11, 10),  Group(kB, kRoot, 20, 1),   Group(kStray, kLost, 30, 99)};
            computers = {MakeComputer(kComputerA1, kA1, 500, -1, "PC-500"),
                         MakeComputer(kComputerB, kB, 501, -1, "PC-501")};
        };
        map.usersLoader = [](auto&) {};
        map.LazyLoadHierarchy();
    }

    /// The user's record, created empty on first use.
    CUserSecurity::CUser& User(const std::string& user)
    {
        auto& record = map.users[user];
        if (!record)
        {
            record = std::make_shared<CUserSecurity::CUser>();
            record->userUuid = U(user);
        }
        return *record;
    }

    void Grant(const std::string& user, const CGrant& grant)
    {
        User(user).accessTypeRights.push_back(
            {U(grant.group), U(grant.accessType), grant.read, grant.use, grant.write});
    }

    /// Every grant to the user, whose record is made also when there is none.
    void GrantAll(const std::string& user, const std::vector<CGrant>& grants)
    {
        User(user);
        for (const auto& grant : grants)
            Grant(user, grant);
    }

    /// A row of the user's in-memory access list.
    void AddAclRow(const std::string& user, const std::string& object, std::int32_t id, std::int32_t type,
                   bool read, bool use, bool write)
    {
        auto row = std::make_shared<CObjectAcl>();
        row->objectId = id;
        row->objectUuid = U(object);
        row->objectType = type;
        row->userUuid = U(user);
        row->userUuidText = user;
        row->read = read;
        row->use = use;
        row->write = write;
        (*map.objectAcl)[user][object] = row;
    }

    /// Builds every known user's rights table into a fresh published instance,
    /// as an access list build does.
    void BuildRights()
    {
        auto rights = std::make_shared<CHierarchyMap::UserRights>();
        for (const auto& [user, record] : map.users)
            rights->emplace(user, BuildUserRightsTable(map, *record));
        map.userRights = rights;
    }

    /// The published map; its working copy is copied from it by the first
    /// unique modifier.
    CHierarchyMap map{std::make_shared<CHierarchyMap>(nullptr, nullptr), nullptr};

private:
    static std::shared_ptr<CGroup> Group(const std::string& uuid, const std::string& parent, int id,
                                         int parentId)
    {
        return MakeGroup(CGroup::kStaticGroup, uuid, parent, id, parentId);
    }
};

}  // namespace Brix::Testing::AccessTree
