#pragma once

// A small loaded group tree for the query, listing, look-up and home group
// tests:
//
//   All (1) ─┬─ Lost and found (2)            PC7 (107, its parent group is gone)
//            ├─ Europe (3) ── Berlin (5) ── dynamic Servers (8) ── dynamic Linux (9)
//            └─ Asia (4) ── Tokyo (6)
//
//   PC1 (101) in All, PC2 (102) in Europe, PC3 (103) and PC4 (104) in
//   Berlin, PC5 (105) in Asia, PC6 (106) in Tokyo.
//
// Users (through the users loader, so the map derives their group rights):
// the administrator reads the whole tree, the Berlin reader reads Berlin and
// what lies below it, the user without rights is known and reads nothing (he holds use without
// read).

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/tests/TreeRecords.h"

namespace Brix::Testing::QueryTree
{
using namespace Brix::Testing::TreeRecords;

inline const std::string kEurope = "00000000-0000-0000-0001-000000000003";
inline const std::string kAsia = "00000000-0000-0000-0001-000000000004";
inline const std::string kBerlin = "00000000-0000-0000-0001-000000000005";
inline const std::string kTokyo = "00000000-0000-0000-0001-000000000006";
inline const std::string kServers = "00000000-0000-0000-0001-000000000008";
inline const std::string kLinux = "00000000-0000-0000-0001-000000000009";
/// The parent that PC7 names; no group has it.
inline const std::string kGoneGroup = "00000000-0000-0000-0001-0000000000ff";

inline const std::string kServersTemplate = "00000000-0000-0000-0003-000000000001";
inline const std::string kLinuxTemplate = "00000000-0000-0000-0003-000000000002";

/// The computer uuid of PCn.
inline std::string PC(int n)
{
    return "00000000-0000-0000-0002-000000000" + std::to_string(100 + n);
}

inline const std::string kAdministrator = "00000000-0000-0000-0004-000000000001";
inline const std::string kBerlinReader = "00000000-0000-0000-0004-000000000002";
inline const std::string kNoRights = "00000000-0000-0000-0004-000000000003";
inline const std::string kUnknownUser = "00000000-0000-0000-0004-0000000000ff";

inline const std::string kBerlinReaders = "00000000-0000-0000-0005-000000000001";

inline std::shared_ptr<CGroup> Group(std::int32_t type, const std::string& uuid, const std::string& parent,
                                     std::int32_t id, std::int32_t parentId, const std::string& name)
{
    auto group = MakeGroup(type, uuid, parent, id, parentId, name);
    group->group_comment = name + " comment";
    return group;
}

inline std::shared_ptr<CGroup> Dynamic(const std::string& uuid, const std::string& parent, std::int32_t id,
                                       std::int32_t parentId, const std::string& name,
                                       const std::string& templateUuid, std::int32_t templateId)
{
    auto group = Group(CGroup::kDynamicGroup, uuid, parent, id, parentId, name);
    group->template_uuid = U(templateUuid);
    group->template_id = templateId;
    group->order = 3;
    return group;
}

inline std::shared_ptr<CComputer> Computer(int n, const std::string& parent, std::int32_t parentId)
{
    return MakeComputer(PC(n), parent, 100 + n, parentId, "PC" + std::to_string(n));
}

inline std::shared_ptr<CDynamicGroupTemplate> Template(const std::string& uuid, std::int32_t id,
                                                       std::int32_t version)
{
    auto record = std::make_shared<CDynamicGroupTemplate>();
    record->uuid = U(uuid);
    record->id = id;
    record->objectVersion = version;
    return record;
}

/// One console user as the users loader gives it.
inline std::shared_ptr<CUserSecurity::CUser> User(const std::string& uuid,
                                                  std::vector<CUserSecurity::CAccessRow> rows)
{
    auto user = std::make_shared<CUserSecurity::CUser>();
    user->userUuid = U(uuid);
    user->accessRows = std::move(rows);
    return user;
}

/// The tree above on a map with its loaders; loaded on the first query.
class CQueryTree
{
public:
    CQueryTree()
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
        sink->set_pattern("%l: %v");
        map.logger = std::make_shared<spdlog::logger>("hierarchy", sink);
        map.hierarchyLoader = [](auto& groups, auto& computers)
        {
            groups = {Group(CGroup::kStaticGroup, kRoot, "", 1, -1, "All"),
                      Group(CGroup::kStaticGroup, kLost, kRoot, 2, 1, "Lost and found"),
                      Group(CGroup::kStaticGroup, kEurope, kRoot, 3, 1, "Europe"),
                      Group(CGroup::kStaticGroup, kAsia, kRoot, 4, 1, "Asia"),
                      Group(CGroup::kStaticGroup, kBerlin, kEurope, 5, 3, "Berlin"),
                      Group(CGroup::kStaticGroup, kTokyo, kAsia, 6, 4, "Tokyo"),
                      Dynamic(kServers, kBerlin, 8, 5, "Servers", kServersTemplate, 21),
                      Dynamic(kLinux, kServers, 9, 8, "Linux", kLinuxTemplate, 22)};
            computers = {Computer(1, kRoot, 1),      Computer(2, kEurope, 3), Computer(3, kBerlin, 5),
                         Computer(4, kBerlin, 5),    Computer(5, kAsia, 4),   Computer(6, kTokyo, 6),
                         Computer(7, kGoneGroup, 77)};
        };
        map.dynamicGroupTemplatesLoader = [](auto& templates) {
            templates = {Template(kServersTemplate, 21, 4), Template(kLinuxTemplate, 22, 7)};
        };
        map.usersLoader = [](auto& users)
        {
            const boost::uuids::uuid none{};
            users = {User(kAdministrator, {{none, U(kGroupAccessType), true, true, true}}),
                     User(kBerlinReader, {{U(kBerlinReaders), U(kBerlin), false, false, false},
                                          {U(kBerlinReaders), U(kGroupAccessType), true, false, false}}),
                     // Use without read on the whole tree lets him read nothing.
                     User(kNoRights, {{none, U(kGroupAccessType), false, true, false}})};
        };
    }

    /// The lines logged so far, as "level: text" each.
    std::string Log() const { return log.str(); }

    /// True when no one holds the map's lock.
    bool Unlocked()
    {
        if (!map.hierarchyMutex.try_lock())
            return false;
        map.hierarchyMutex.unlock();
        return true;
    }

    std::ostringstream log;
    CHierarchyMap map{nullptr, nullptr};
};

}  // namespace Brix::Testing::QueryTree
