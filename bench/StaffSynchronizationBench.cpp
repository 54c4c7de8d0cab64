// Directory synchronization of staff users and groups on the test database
// (BRIX_TEST_ODBC): a directory tree of BRIX_BENCH_STAFF_SYNC_USERS staff
// users (default 5,000) with SIDs, a hundred to a group below one root,
// mirrored into empty staff tables through the user groups management
// mapper (skip collisions, remove nothing), against the same group and user
// rows written with plain multi-row INSERTs (500 rows a statement) through
// the same ODBC layer. Each iteration runs the plain writes, then the
// mapper, on freshly emptied tables, so that a changing machine load falls
// on both alike. Reports both times per run in milliseconds and
// "mapper_vs_plain", the mapper's time divided by the plain one. The
// mapper's run also registers every change, gives every object its id and
// keeps the in-memory hierarchy; the plain one writes the rows alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>

#include "bench/BenchPool.h"
#include "bench/DatabaseBenchSupport.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionWork.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Mapper = CUserGroupsManagementMapper;
using Uuid = boost::uuids::uuid;

constexpr const char* kStaffRoot = "00000000-0000-0000-7021-000000000000";
constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";
constexpr const char* kAdmin = "00000000-0000-0000-0e41-000000000001";
constexpr int kUsersPerGroup = 100;
constexpr std::size_t kRowsPerStatement = 500;
constexpr std::int32_t kSkip = 1;
constexpr std::int32_t kKeep = 2;

int StaffUsers()
{
    const char* value = std::getenv("BRIX_BENCH_STAFF_SYNC_USERS");
    return value != nullptr ? std::max(1, std::atoi(value)) : 5000;
}

Uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

std::string HexLiteral(const std::string& bytes)
{
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex = "X'";
    for (const unsigned char byte : bytes)
    {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex + "'";
}

std::string HexLiteral(const Uuid& uuid)
{
    return HexLiteral(std::string(uuid.begin(), uuid.end()));
}

/// Multi-row INSERT statements of the rows, kRowsPerStatement to one.
void AppendStatements(const std::string& head, const std::vector<std::string>& rows,
                      std::vector<std::string>& statements)
{
    for (std::size_t first = 0; first < rows.size(); first += kRowsPerStatement)
    {
        std::string statement = head;
        for (std::size_t i = first; i < rows.size() && i < first + kRowsPerStatement; ++i)
            statement += (i == first ? " (" : ", (") + rows[i] + ")";
        statements.push_back(std::move(statement));
    }
}

/// The installed database with the staff root and a console user who may
/// read and write the whole staff tree, the directory tree to mirror, the
/// plain statements that write the same rows, and the mapper over a staff
/// hierarchy of its own.
struct Setting
{
    Setting() : database("brixbenchstaffsync"), pool(Brix::Bench::MakeBenchPool(database.ConnectionString()))
    {
        otl_connect connection;
        connection.rlogon(database.ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        Brix::Testing::CAccessSeed seed;
        const Uuid securityGroup = U("00000000-0000-0000-0e41-000000000002");
        const Uuid permissionSet = U("00000000-0000-0000-0e41-000000000003");
        seed.users = {{920001, U(kAdmin), "benchadmin", {}}};
        seed.securityGroups = {{920002, securityGroup, "benchstaff"}};
        seed.memberships = {{920002, securityGroup, 920001, U(kAdmin)}};
        seed.permissionSets = {{920003, permissionSet, "benchstaff"}};
        seed.permissionSetRows = {{920003, U(kStaffRoot), true, true, true}};
        seed.assignments = {{920003, permissionSet, 920002, securityGroup}};
        seed.Write(connection);
        connection.logoff();

        staff.usersLoader = [this](auto& users)
        {
            CTransaction transaction(pool, "CSecurityManagementMapper::UsersLoader");
            users = Brix::Testing::ReadUsers(transaction.GetConnection(), DatabaseType::MySQL);
            transaction.Commit();
        };
        MakeTree();
    }

    /// The directory tree, and the same groups and users as plain rows below
    /// the root, with ids after the root's.
    void MakeTree()
    {
        const int users = StaffUsers();
        const int groups = (users + kUsersPerGroup - 1) / kUsersPerGroup;
        boost::uuids::random_generator random;
        std::vector<std::string> groupRows;
        std::vector<std::string> userRows;
        const Uuid root = U(kStaffRoot);
        int nextId = 10;
        for (int g = 0; g < groups; ++g)
        {
            auto group = std::make_shared<Mapper::CSynchronizationItemGroup>();
            group->staticObjectData.set_name("Team " + std::to_string(g));
            group->userGroupData.set_sid("G-" + std::to_string(g));
            const Uuid groupUuid = random();
            const int groupId = nextId++;
            groupRows.push_back(std::to_string(groupId) + ", " + HexLiteral(groupUuid) + ", 1, " +
                                HexLiteral(root) + ", 0, '" + group->staticObjectData.name() + "', ''");
            for (int u = g * kUsersPerGroup; u < users && u < (g + 1) * kUsersPerGroup; ++u)
            {
                auto user = std::make_shared<Mapper::CSynchronizationItemUser>();
                user->staticObjectData.set_name("User " + std::to_string(u));
                user->staticObjectData.set_description("directory user");
                user->userData.set_sid("S-1-5-21-" + std::to_string(u));
                user->userData.set_mail("user" + std::to_string(u) + "@example.org");
                group->children.push_back(user);
                userRows.push_back(std::to_string(nextId++) + ", " + HexLiteral(random()) + ", " +
                                   std::to_string(groupId) + ", " + HexLiteral(groupUuid) + ", 0, '" +
                                   user->staticObjectData.name() + "', 'directory user', '" +
                                   user->userData.sid() + "', " +
                                   HexLiteral(user->userData.SerializeAsString()));
            }
            items.push_back(group);
        }
        AppendStatements(
            "INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, "
            "parent_staff_group_uuid, removed, name, description) VALUES",
            groupRows, plainStatements);
        AppendStatements(
            "INSERT INTO tbl_staff_user (staff_user_id, staff_user_uuid, parent_staff_group_id, "
            "parent_staff_group_uuid, removed, name, description, sid, data) VALUES",
            userRows, plainStatements);
        rowCount = static_cast<int>(groupRows.size() + userRows.size());
    }

    /// Empties the staff tables and the change log and stores the root
    /// group alone, as a fresh server holds it; the hierarchy reloads.
    void Reset()
    {
        {
            CTransaction transaction(pool, "Reset");
            for (const char* table : {"tbl_staff_user", "tbl_staff_group", "tbl_static_object_changes"})
                transaction.GetConnection().direct_exec((std::string("DELETE FROM ") + table).c_str());
            transaction.Commit();
        }
        CTransactionWork work(DatabaseType::MySQL, pool, "Reset", &changes, nullptr);
        CStaffUserGroup root;
        root.name = "Staff";
        root.uuid = U(kStaffRoot);
        root.guard = 0;
        changes.CreateObjectId(work, root.uuid, root.id);
        root.Store(work, kSystemUser, -1, true);
        work.Commit();
        staff.RequestReload(false);
    }

    void WritePlain()
    {
        CTransaction transaction(pool, "PlainInserts");
        for (const auto& statement : plainStatements)
            transaction.GetConnection().direct_exec(statement.c_str());
        transaction.Commit();
    }

    Brix::Testing::CScratchDatabase database;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
    CStaticObjectChangesMapper changes;
    CStaffUserGroupHierarchy staff{kStaffRoot, nullptr};
    std::shared_ptr<CHierarchyMap> workingCopy = std::make_shared<CHierarchyMap>(nullptr, nullptr);
    std::shared_ptr<CHierarchyMap> published = std::make_shared<CHierarchyMap>(workingCopy, nullptr);
    Mapper mapper{DatabaseType::MySQL, pool, &staff, &changes, published.get()};
    Mapper::SynchronizationItems items;
    std::vector<std::string> plainStatements;
    int rowCount = 0;
};

using Brix::Bench::SecondsSince;

void BM_SynchronizeThroughMapperVsPlainInserts(benchmark::State& state)
{
    // The pool and the stores take their loggers when they are made.
    Brix::Bench::StartTraceLog("brix-staff-sync-bench.log");
    Setting setting;
    double plainSeconds = 0;
    double mapperSeconds = 0;
    for (auto _ : state)
    {
        setting.Reset();
        auto start = std::chrono::steady_clock::now();
        setting.WritePlain();
        const double plain = SecondsSince(start);

        setting.Reset();
        Mapper::CreatedUsers created;
        start = std::chrono::steady_clock::now();
        setting.mapper.SynchronizeUserGroups(nullptr, kAdmin, setting.items, kStaffRoot, kSkip, kKeep, kKeep,
                                             created);
        const double mapper = SecondsSince(start);
        if (static_cast<int>(created.size()) != StaffUsers())
        {
            state.SkipWithError("the mapper did not create every staff user");
            return;
        }
        plainSeconds += plain;
        mapperSeconds += mapper;
        state.SetIterationTime(plain + mapper);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["rows"] = setting.rowCount;
    state.counters["plain_ms"] = 1000 * plainSeconds / runs;
    state.counters["mapper_ms"] = 1000 * mapperSeconds / runs;
    state.counters["mapper_vs_plain"] = mapperSeconds / plainSeconds;
}
BENCHMARK(BM_SynchronizeThroughMapperVsPlainInserts)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
