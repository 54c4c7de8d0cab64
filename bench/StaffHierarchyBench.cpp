// Staff user look-ups on the test database (BRIX_TEST_ODBC): the ids of a
// batch of staff users and the staff users a console user may read, answered
// from the loaded staff user group hierarchy, against the same look-ups as
// one SQL statement over tbl_staff_user through the same ODBC layer.
// BRIX_BENCH_STAFF_USERS sets the number of staff users (default 100,000);
// they are spread over a tree of 1,111 groups (the root, ten groups below it,
// ten below each of those, ten below each of those), and the console user
// reads two of the ten groups below the root, so a fifth of the users.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/uuid/string_generator.hpp>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/odbc/OtlStream.h"
#include "database/staff/StaffUserGroupHierarchy.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

constexpr const char* kRoot = "00000000-0000-0000-7021-000000000000";
constexpr const char* kConsoleUser = "00000000-0000-0000-0e03-000000000001";
constexpr int kFanOut = 10;

int StaffUsers()
{
    const char* value = std::getenv("BRIX_BENCH_STAFF_USERS");
    return value != nullptr ? std::max(1, std::atoi(value)) : 100000;
}

boost::uuids::uuid NumberedUuid(std::uint8_t family, int number)
{
    boost::uuids::uuid uuid{};
    uuid.data[8] = family;
    std::memcpy(uuid.data + 12, &number, sizeof number);
    return uuid;
}

std::string Hex(const boost::uuids::uuid& uuid)
{
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    for (const auto byte : uuid)
    {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

/// The tree in the database and in a loaded hierarchy, the uuids of every
/// staff user with a tenth more that name none, and the console user's
/// rights.
struct Setting
{
    Setting() : database("brixbenchstaff")
    {
        db.rlogon(database.ConnectionString().c_str());
        Brix::Testing::InstallFromTemplate(db);

        auto root = std::make_shared<CStaffUserGroup>();
        root->uuid = boost::uuids::string_generator()(kRoot);
        root->id = 1;
        groups.push_back(root);
        std::vector<std::shared_ptr<CStaffUserGroup>> level{root};
        for (int depth = 0; depth < 3; ++depth)
        {
            std::vector<std::shared_ptr<CStaffUserGroup>> next;
            for (const auto& parent : level)
                for (int i = 0; i < kFanOut; ++i)
                {
                    auto group = std::make_shared<CStaffUserGroup>();
                    group->id = static_cast<std::int32_t>(groups.size()) + 1;
                    group->uuid = NumberedUuid(0xA1, group->id);
                    group->parentUuid = parent->uuid;
                    group->parentId = parent->id;
                    group->name = "Group " + std::to_string(group->id);
                    groups.push_back(group);
                    next.push_back(group);
                }
            level = next;
        }
        for (int i = 0; i < StaffUsers(); ++i)
        {
            const auto& parent = groups[1 + static_cast<std::size_t>(i) % (groups.size() - 1)];
            auto user = std::make_shared<CStaffUser>();
            user->id = 1000 + i;
            user->uuid = NumberedUuid(0xA2, i);
            user->parentUuid = parent->uuid;
            user->parentId = parent->id;
            user->name = "User " + std::to_string(i);
            users.push_back(user);
            lookedUp.push_back(user->uuid);
            if (i % 10 == 0)
                lookedUp.push_back(NumberedUuid(0xA3, i));
        }
        readGroups = {groups[1]->uuid, groups[2]->uuid};

        Store();
        hierarchy.hierarchyLoader = [this](auto& loadedGroups, auto& loadedUsers)
        {
            loadedGroups = groups;
            loadedUsers = users;
        };
        hierarchy.usersLoader = [this](auto& loaded)
        {
            auto console = std::make_shared<CUserSecurity::CUser>();
            console->userUuid = boost::uuids::string_generator()(kConsoleUser);
            for (const auto& group : readGroups)
                console->accessRows.push_back({NumberedUuid(0xA4, 1), group, true, false, false});
            loaded = {console};
        };
        std::lock_guard lock(hierarchy.hierarchyMutex);
        hierarchy.LazyLoadHierarchy();
    }

    void Store()
    {
        {
            otl_nocommit_stream insert(
                1000,
                "INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, "
                "parent_staff_group_id, parent_staff_group_uuid, name) VALUES (:i<int>, "
                ":u<raw[16]>, :pi<int>, :pu<raw[16]>, :n<char[64]>)",
                db);
            for (const auto& group : groups)
                insert << group->id << std::string(group->uuid.begin(), group->uuid.end()) << group->parentId
                       << std::string(group->parentUuid.begin(), group->parentUuid.end()) << group->name;
        }
        {
            otl_nocommit_stream insert(
                1000,
                "INSERT INTO tbl_staff_user (staff_user_id, staff_user_uuid, "
                "parent_staff_group_id, parent_staff_group_uuid, name) VALUES (:i<int>, "
                ":u<raw[16]>, :pi<int>, :pu<raw[16]>, :n<char[64]>)",
                db);
            for (const auto& user : users)
                insert << user->id << std::string(user->uuid.begin(), user->uuid.end()) << user->parentId
                       << std::string(user->parentUuid.begin(), user->parentUuid.end()) << user->name;
        }
        db.commit();
    }

    Brix::Testing::CScratchDatabase database;
    otl_connect db;
    std::vector<std::shared_ptr<CStaffUserGroup>> groups;
    std::vector<std::shared_ptr<CStaffUser>> users;
    std::vector<boost::uuids::uuid> lookedUp;
    std::vector<boost::uuids::uuid> readGroups;
    CStaffUserGroupHierarchy hierarchy{kRoot, nullptr};
};

Setting& Shared()
{
    static Setting setting;
    return setting;
}

// Every staff user's id and the unknown uuids, from the tree.
void BM_ResolveUserIdsFromTree(benchmark::State& state)
{
    Setting& s = Shared();
    std::vector<std::int32_t> ids;
    std::vector<boost::uuids::uuid> unknown;
    for (auto _ : state)
    {
        ids.clear();
        unknown.clear();
        s.hierarchy.ResolveUserIds(s.lookedUp, ids, unknown);
        benchmark::DoNotOptimize(ids.data());
    }
    if (ids.size() != s.users.size())
        state.SkipWithError("the tree missed staff users");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.lookedUp.size()));
}
BENCHMARK(BM_ResolveUserIdsFromTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same uuids in one IN query, ids and uuids read back.
void BM_ResolveUserIdsBySql(benchmark::State& state)
{
    Setting& s = Shared();
    std::string sql = "SELECT staff_user_id, staff_user_uuid FROM tbl_staff_user WHERE staff_user_uuid IN (";
    for (std::size_t i = 0; i < s.lookedUp.size(); ++i)
        sql += (i == 0 ? "X'" : ",X'") + Hex(s.lookedUp[i]) + "'";
    sql += ")";
    std::vector<std::int32_t> ids;
    for (auto _ : state)
    {
        ids.clear();
        otl_nocommit_stream stream(10000, sql.c_str(), s.db);
        while (!stream.eof())
        {
            int id = 0;
            std::string uuid;
            stream >> id >> uuid;
            ids.push_back(id);
        }
        s.db.commit();
    }
    if (ids.size() != s.users.size())
        state.SkipWithError("the IN query missed staff users");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.lookedUp.size()));
}
BENCHMARK(BM_ResolveUserIdsBySql)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ids of the staff users the console user may read, from the tree.
void BM_VisibleUsersFromTree(benchmark::State& state)
{
    Setting& s = Shared();
    std::size_t visible = 0;
    for (auto _ : state)
    {
        std::unordered_map<std::int32_t, std::vector<std::int32_t>> ids;
        s.hierarchy.CollectVisibleUserIds(kConsoleUser, ids);
        visible = ids[CStaffUser::kObjectType].size();
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = static_cast<double>(visible);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * visible));
}
BENCHMARK(BM_VisibleUsersFromTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same users in one statement: the read groups and every group below
// them, and the users of those groups.
void BM_VisibleUsersBySql(benchmark::State& state)
{
    Setting& s = Shared();
    std::string sql =
        "WITH RECURSIVE visible (uuid) AS (SELECT staff_group_uuid FROM tbl_staff_group WHERE "
        "staff_group_uuid IN (";
    for (std::size_t i = 0; i < s.readGroups.size(); ++i)
        sql += (i == 0 ? "X'" : ",X'") + Hex(s.readGroups[i]) + "'";
    sql +=
        ") UNION SELECT g.staff_group_uuid FROM tbl_staff_group g JOIN visible v ON "
        "g.parent_staff_group_uuid = "
        "v.uuid) SELECT u.staff_user_id FROM tbl_staff_user u JOIN visible v ON u.parent_staff_group_uuid = "
        "v.uuid";
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> fromTree;
    s.hierarchy.CollectVisibleUserIds(kConsoleUser, fromTree);
    std::size_t visible = 0;
    for (auto _ : state)
    {
        std::vector<std::int32_t> ids;
        otl_nocommit_stream stream(10000, sql.c_str(), s.db);
        while (!stream.eof())
        {
            int id = 0;
            stream >> id;
            ids.push_back(id);
        }
        s.db.commit();
        visible = ids.size();
    }
    if (visible != fromTree[CStaffUser::kObjectType].size())
        state.SkipWithError("the statement and the tree disagree");
    state.counters["visible"] = static_cast<double>(visible);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * visible));
}
BENCHMARK(BM_VisibleUsersBySql)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
