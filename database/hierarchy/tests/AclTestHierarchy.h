#pragma once

// Test support of the access list builder's tests: the published map and its
// working copy over a small tree whose loaders read the lists below, users
// with grants on it, and the placements of a few computers in an installed
// scratch database.
//
//   root (1) ── Office (2) ── Lab (3)
//
// Ann may use what lies in Office and below; Bob may write what lies in Lab.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/mappers/testing/InstalledDatabase.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/tests/TreeRecords.h"

namespace Brix::Testing::Acl
{

using namespace Brix::Testing::TreeRecords;

inline const std::string kOffice = "00000000-0000-0000-0000-00000000f001";
inline const std::string kLab = "00000000-0000-0000-0000-00000000f002";
inline const std::string kAnn = "00000000-0000-0000-0000-00000000a001";
inline const std::string kBob = "00000000-0000-0000-0000-00000000b001";
inline constexpr std::int32_t kComputerType = 11;

/// The uuid text of a placed object: its number in the last digits.
inline std::string ObjectText(int number)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-00c0-%012d", number);
    return text;
}

/// The 16 bytes of a uuid text as a MySQL literal.
inline std::string Hex(const std::string& uuid)
{
    std::string digits;
    for (const char c : uuid)
        if (c != '-')
            digits += c;
    return "UNHEX('" + digits + "')";
}

/// One grant of a permission set: on a group, the flags on an access type.
struct CGrant
{
    std::string user;
    std::string group;
    bool read;
    bool use;
    bool write;
};

class CAclTestHierarchy
{
public:
    CAclTestHierarchy()
        : workingCopy(std::make_shared<CHierarchyMap>(nullptr, nullptr)),
          published(std::make_shared<CHierarchyMap>(workingCopy, nullptr))
    {
        groups = {Group(kRoot, "", 1, 0), Group(kOffice, kRoot, 2, 1), Group(kLab, kOffice, 3, 2)};
        grants = {{kAnn, kOffice, true, true, false}, {kBob, kLab, true, true, true}};
        published->hierarchyLoader = [this](auto& loadedGroups, auto& loadedComputers)
        {
            loadedGroups = groups;
            loadedComputers = computers;
        };
        published->usersLoader = [this](auto& loaded) { loaded = Users(); };
    }

    /// Fresh user records for the grants, as a users loader reads them:
    /// one permission set per grant.
    std::vector<std::shared_ptr<CUserSecurity::CUser>> Users() const
    {
        std::vector<std::shared_ptr<CUserSecurity::CUser>> users;
        for (const std::string& user : {kAnn, kBob})
        {
            auto record = std::make_shared<CUserSecurity::CUser>();
            record->userUuid = U(user);
            int set = 0;
            for (const auto& grant : grants)
                if (grant.user == user)
                {
                    const auto permissionSet = U(ObjectText(9000 + ++set));
                    record->accessRows.push_back({permissionSet, U(grant.group), false, false, false});
                    record->accessRows.push_back(
                        {permissionSet, U(kGroupAccessType), grant.read, grant.use, grant.write});
                }
            users.push_back(record);
        }
        return users;
    }

    /// A static group named after the last digits of its uuid.
    static std::shared_ptr<CGroup> Group(const std::string& uuid, const std::string& parent, int id,
                                         int parentId)
    {
        return MakeGroup(CGroup::kStaticGroup, uuid, parent, id, parentId, uuid.substr(32));
    }

    std::shared_ptr<CComputer> AddComputer(int number, const std::string& group, int groupId)
    {
        computers.push_back(
            MakeComputer(ObjectText(number), group, number, groupId, "pc-" + std::to_string(number)));
        return computers.back();
    }

    std::vector<std::shared_ptr<CGroup>> groups;
    std::vector<std::shared_ptr<CComputer>> computers;
    std::vector<CGrant> grants;
    std::shared_ptr<CHierarchyMap> workingCopy;
    std::shared_ptr<CHierarchyMap> published;
};

/// Places an object of a type and subtype in a group of the tree, committed.
inline void Place(const CInstalledDatabase& db, int number, const std::string& group, int groupId,
                  std::int32_t type = kComputerType, const std::string& subtype = "0")
{
    db.Execute(
        "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, group_id, "
        "group_uuid) VALUES (" +
        std::to_string(number) + ", " + Hex(ObjectText(number)) + ", " + std::to_string(type) + ", " +
        subtype + ", " + std::to_string(groupId) + ", " + Hex(group) + ")");
}

/// The table's rows as "object|user|read|use|write|hierarchy_start", the
/// object and the user by their last four digits, in that order.
inline std::string AclRowsText(const CInstalledDatabase& db)
{
    return db.Rows(
        "SELECT object_id, RIGHT(HEX(user_uuid), 4), read_access, use_access, write_access, "
        "hierarchy_start FROM tbl_objects_acl ORDER BY object_id, user_uuid");
}

}  // namespace Brix::Testing::Acl
