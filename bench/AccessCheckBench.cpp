// Permission checks of console users on placed objects: IsUserAuthorized of
// the published access hierarchy against the same question asked as one
// plain SQL join of the access list table with the users table, through the
// same ODBC layer on the same database in the same run. The hierarchy (a
// random tree of static groups with dynamic groups, computers, placed tasks,
// policies, reports, permission sets, security groups and users, and console
// users with permission sets on random groups) is generated from a fixed
// seed and written into a scratch database of the test server
// (BRIX_TEST_ODBC); the map loads it through the stored routines. The checks
// are a fixed mix of user-object pairs, each asking read, use or write, of
// which some are allowed and some refused; both sides answer the same pairs
// and must agree.
//
// Counters: checks per second of the map and of the SQL join and their
// ratio ("vs_sql"), the share of allowed checks, the time of the full access
// list build for every user, as the first build after a start runs it
// ("build_s": the whole commit, the table emptied and written anew), the time
// of a rebuild that changes nothing ("rebuild_s"), the rows of the list and
// the resident memory that the full build added ("build_rss_mb",
// "rss_bytes_per_row"); of the full build also the computation alone as the
// builder logs it ("build_compute_s") and whether it was a full one
// ("build_was_full").
//
// Sizes come from the environment: BRIX_BENCH_GROUPS (2000),
// BRIX_BENCH_COMPUTERS (5000), BRIX_BENCH_OBJECTS (5000), BRIX_BENCH_USERS
// (100), BRIX_BENCH_MAP_CHECKS (1000000) and BRIX_BENCH_SQL_CHECKS (20000).
#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <unistd.h>

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchPool.h"
#include "bench/DatabaseBenchSupport.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;
using Brix::Testing::CAccessSeed;
using Uuid = boost::uuids::uuid;

int EnvironmentNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text == nullptr || *text == '\0' ? fallback : std::max(1, std::atoi(text));
}

struct Sizes
{
    int groups = EnvironmentNumber("BRIX_BENCH_GROUPS", 2000);
    int computers = EnvironmentNumber("BRIX_BENCH_COMPUTERS", 5000);
    int objects = EnvironmentNumber("BRIX_BENCH_OBJECTS", 5000);
    int users = EnvironmentNumber("BRIX_BENCH_USERS", 100);
    int mapChecks = EnvironmentNumber("BRIX_BENCH_MAP_CHECKS", 1000000);
    int sqlChecks = EnvironmentNumber("BRIX_BENCH_SQL_CHECKS", 20000);
};

double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

using Brix::Bench::SecondsSince;

Uuid Predefined(const char* text)
{
    Uuid uuid{};
    for (int i = 0; i < 16; ++i)
        uuid.data[i] = static_cast<std::uint8_t>(std::stoi(std::string(text + 2 * i, 2), nullptr, 16));
    return uuid;
}

/// A uuid of the kind's tag byte and the number.
Uuid NumberedUuid(std::uint8_t kind, std::uint32_t number)
{
    Uuid uuid{};
    uuid.data[0] = kind;
    uuid.data[6] = 0x40;
    uuid.data[8] = 0x80;
    for (int i = 0; i < 4; ++i)
        uuid.data[15 - i] = static_cast<std::uint8_t>((number >> (8 * i)) & 0xFF);
    return uuid;
}

Uuid AccessType(int number)
{
    // The last twelve hexadecimal digits of an access type read as its
    // decimal number.
    char text[33];
    std::snprintf(text, sizeof text, "0000000000000000700400%010d", number);
    return Predefined(text);
}

/// One check: a user, an object and the right asked.
struct Check
{
    std::string user;
    std::string object;
    std::string userBytes;
    std::string objectBytes;
    int right = 0;  // 0 read, 1 use, 2 write
};

/// The generated hierarchy: the seed rows, the console users and the placed
/// objects.
struct CGeneratedHierarchy
{
    CAccessSeed seed;
    std::vector<Uuid> users;
    std::vector<Uuid> objects;
};

CGeneratedHierarchy Generate(const Sizes& sizes)
{
    std::mt19937 random(20240611);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    CGeneratedHierarchy result;
    auto& seed = result.seed;
    const Uuid root = Predefined("00000000000000007001000000000001");
    seed.staticGroups.push_back({1, root, {}, 0, "root"});
    seed.staticGroups.push_back({2, Predefined("00000000000000007001000000000002"), root, 1, "lost"});
    // A random recursive tree: every group hangs under an earlier one.
    for (int i = 0; i < sizes.groups; ++i)
    {
        // Any group made so far but the lost and found one (index 1).
        int index = below(i + 2);
        if (index == 1)
            index = 0;
        const auto parent = seed.staticGroups[static_cast<std::size_t>(index)];
        seed.staticGroups.push_back({10 + i, NumberedUuid(0x6A, static_cast<std::uint32_t>(i)), parent.uuid,
                                     parent.id, "group-" + std::to_string(i)});
    }
    const auto group = [&] {
        return seed.staticGroups[static_cast<std::size_t>(below(static_cast<int>(seed.staticGroups.size())))];
    };
    for (int i = 0; i < sizes.groups / 20; ++i)
    {
        const auto parent = group();
        const Uuid filter = NumberedUuid(0x7E, static_cast<std::uint32_t>(i));
        seed.templates.push_back({100000 + i, filter, "template-" + std::to_string(i)});
        seed.dynamicGroups.push_back({110000 + i, NumberedUuid(0x7D, static_cast<std::uint32_t>(i)),
                                      parent.uuid, parent.id, 0, "dynamic-" + std::to_string(i), 100000 + i,
                                      filter});
    }
    for (int i = 0; i < sizes.computers; ++i)
    {
        const auto parent = group();
        seed.computers.push_back({200000 + i, NumberedUuid(0x8C, static_cast<std::uint32_t>(i)), parent.uuid,
                                  parent.id, "pc-" + std::to_string(i), false});
    }
    // Placed objects of the kinds that carry rights: server tasks, client
    // tasks, policies with subtypes, reports, permission sets and security
    // groups.
    struct Kind
    {
        int type;
        int subtypes;
    };
    const std::vector<Kind> kinds = {{40, 20}, {40, 20}, {50, 30}, {50, 30}, {80, 4},
                                     {80, 4},  {90, 0},  {23, 0},  {21, 2}};
    for (int i = 0; i < sizes.objects; ++i)
    {
        const Kind kind = kinds[static_cast<std::size_t>(below(static_cast<int>(kinds.size())))];
        const auto parent = group();
        const Uuid object = NumberedUuid(0x5A, static_cast<std::uint32_t>(i));
        seed.placements.push_back({300000 + i, object, kind.type,
                                   kind.subtypes > 0 ? below(kind.subtypes) : -1, parent.id, parent.uuid});
        result.objects.push_back(object);
    }
    // The access types the permission sets grant: the kinds' own and some of
    // the task subtypes'.
    std::vector<int> accessTypes = {0, 1, 2, 3, 17, 18, 21, 22, 41};
    for (int subtype = 0; subtype < 20; subtype += 3)
        accessTypes.push_back(1000 + subtype);
    for (int subtype = 0; subtype < 30; subtype += 4)
        accessTypes.push_back(2000 + subtype);
    const auto grant = [&](int set, int accessType, int level) {
        seed.permissionSetRows.push_back({set, AccessType(accessType), level >= 1, level >= 2, level >= 3});
    };
    // The system user administers everything from the root.
    const auto addUser = [&](int index, const Uuid& uuid)
    {
        const int id = 400000 + index;
        const Uuid securityGroup = NumberedUuid(0xA5, static_cast<std::uint32_t>(index));
        seed.users.push_back({id, uuid, "user-" + std::to_string(index), {}});
        seed.securityGroups.push_back({500000 + index, securityGroup, "group-of-" + std::to_string(index)});
        seed.memberships.push_back({500000 + index, securityGroup, id, uuid});
        return std::make_pair(500000 + index, securityGroup);
    };
    int sets = 0;
    const auto addSet = [&](const std::pair<int, Uuid>& securityGroup, const CAccessSeed::StaticGroup& scope)
    {
        const int id = 600000 + sets;
        const Uuid uuid = NumberedUuid(0xB0, static_cast<std::uint32_t>(sets++));
        seed.permissionSets.push_back({id, uuid, "set-" + std::to_string(id)});
        seed.assignments.push_back({id, uuid, securityGroup.first, securityGroup.second});
        seed.permissionSetRows.push_back({id, scope.uuid, true, true, true});
        return id;
    };
    const int admin =
        addSet(addUser(0, Predefined("00000000000000007002000000000001")), seed.staticGroups[0]);
    for (int accessType : accessTypes)
        grant(admin, accessType, 3);
    for (int u = 1; u <= sizes.users; ++u)
    {
        const Uuid uuid = NumberedUuid(0x9A, static_cast<std::uint32_t>(u));
        const auto securityGroup = addUser(u, uuid);
        result.users.push_back(uuid);
        const int permissionSets = 1 + below(3);
        for (int s = 0; s < permissionSets; ++s)
        {
            // Half the permission sets apply near the top of the tree, where a
            // group holds a large part of it.
            const int set =
                addSet(securityGroup,
                       s % 2 == 0 ? seed.staticGroups[static_cast<std::size_t>(2 + below(20))] : group());
            const int grants = 3 + below(4);
            for (int g = 0; g < grants; ++g)
                grant(set, accessTypes[static_cast<std::size_t>(below(static_cast<int>(accessTypes.size())))],
                      1 + below(3));
        }
        const auto home = group();
        seed.placements.push_back({400000 + u, uuid, 20, 1, home.id, home.uuid});
        result.objects.push_back(uuid);
    }
    return result;
}

/// The user and object of every row of the access list, as stored bytes.
std::vector<std::pair<std::string, std::string>> ReadAclPairs(otl_connect& connection)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    otl_nocommit_stream stream(1000, "SELECT user_uuid, object_uuid FROM tbl_objects_acl", connection);
    while (!stream.eof())
    {
        std::pair<std::string, std::string> pair;
        stream >> pair.first >> pair.second;
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

Uuid FromBytes(const std::string& bytes)
{
    Uuid uuid{};
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 16), uuid.begin());
    return uuid;
}

/// Half the checks ask about a (user, object) pair of the access list, which
/// may still be refused for the right asked; the other half about a random
/// pair of a generated user and a placed object, mostly refused.
std::vector<Check> MakeChecks(const CGeneratedHierarchy& generated,
                              const std::vector<std::pair<std::string, std::string>>& aclPairs, int count)
{
    std::mt19937 random(7);
    std::vector<Check> checks;
    checks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        Uuid user = generated.users[random() % generated.users.size()];
        Uuid object = generated.objects[random() % generated.objects.size()];
        if (i % 2 == 0 && !aclPairs.empty())
        {
            const auto& pair = aclPairs[random() % aclPairs.size()];
            user = FromBytes(pair.first);
            object = FromBytes(pair.second);
        }
        checks.push_back({boost::uuids::to_string(user), boost::uuids::to_string(object),
                          std::string(user.begin(), user.end()), std::string(object.begin(), object.end()),
                          static_cast<int>(random() % 3)});
    }
    return checks;
}

bool AskMap(CHierarchyMap& map, const Check& check)
{
    return map.IsUserAuthorized(check.user, check.object, check.right == 0, check.right == 1,
                                check.right == 2);
}

/// The same question as one join of the access list with the users table.
class CSqlCheck
{
public:
    explicit CSqlCheck(otl_connect& connection)
        : m_stream(1,
                   "SELECT a.read_access, a.use_access, a.write_access FROM tbl_objects_acl a JOIN "
                   "tbl_security_users u "
                   "ON u.user_uuid = a.user_uuid WHERE a.user_uuid = :user<raw[16]> AND a.object_uuid = "
                   ":object<raw[16]>",
                   connection)
    {
    }
    bool Ask(const Check& check)
    {
        m_stream << check.userBytes << check.objectBytes;
        if (m_stream.eof())
            return false;
        int read = 0;
        int use = 0;
        int write = 0;
        m_stream >> read >> use >> write;
        const int level = write != 0 ? 3 : use != 0 ? 2 : read;
        return level >= check.right + 1;
    }

private:
    otl_nocommit_stream m_stream;
};

/// What the access list builder logged of its last build.
struct BuildLog
{
    bool full = false;
    double computeSeconds = 0;
};

BuildLog ReadBuildLog(spdlog::sinks::ringbuffer_sink_mt& sink)
{
    static const std::string kComputed = "ACL builder - full rebuild took ";
    BuildLog log;
    for (const auto& line : sink.last_formatted())
        if (line.rfind(kComputed, 0) == 0)
        {
            log.computeSeconds = std::atof(line.c_str() + kComputed.size());
            log.full = line.find(", full rebuild is forced") != std::string::npos;
        }
    return log;
}

long long Count(otl_connect& connection, const char* sql)
{
    otl_nocommit_stream stream(1, sql, connection);
    long long value = 0;
    stream >> value;
    return value;
}

void BM_PermissionChecksAgainstSqlJoin(benchmark::State& state)
{
    const Sizes sizes;
    Brix::Bench::StartTraceLog("brix-access-check-bench.log");
    const auto type = Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL;
    Brix::Testing::CScratchDatabase database("brixbenchaccess");
    const CGeneratedHierarchy generated = Generate(sizes);
    otl_connect connection;
    connection.rlogon(database.ConnectionString().c_str(), 0);
    Brix::Testing::InstallFromTemplate(connection);
    generated.seed.Write(connection);
    auto pool = Brix::Bench::MakeBenchPool(database.ConnectionString());
    // The builder's log tells whether a build was a full one and how long
    // its computation took.
    auto builderLog = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    builderLog->set_pattern("%v");
    auto logger = std::make_shared<spdlog::logger>("Hierarchy", builderLog);
    auto published =
        std::make_shared<CHierarchyMap>(std::make_shared<CHierarchyMap>(nullptr, logger), logger);
    Brix::Testing::InstallLoaders(*published, pool, type);
    // Loads the tree and the users, so that the build below is timed alone.
    published->HasUser(boost::uuids::to_string(generated.users.front()));

    // The first build after a start is a full one: with every user added
    // before it, it computes and writes the whole list.
    std::vector<std::string> users;
    for (const Uuid& user : generated.users)
        users.push_back(boost::uuids::to_string(user));
    const double residentBefore = ResidentBytes();
    auto start = std::chrono::steady_clock::now();
    Brix::Testing::AddAclUsers(*published, pool, type, users);
    const double buildSeconds = SecondsSince(start);
    const double residentAdded = ResidentBytes() - residentBefore;
    const BuildLog fullBuild = ReadBuildLog(*builderLog);
    // The initialization recomputes every user and writes nothing.
    start = std::chrono::steady_clock::now();
    Brix::Testing::InitializeAcl(*published, pool, type);
    const double rebuildSeconds = SecondsSince(start);
    const long long rows = Count(connection, "SELECT COUNT(*) FROM tbl_objects_acl");
    connection.commit();

    const std::vector<Check> checks =
        MakeChecks(generated, ReadAclPairs(connection), std::max(sizes.mapChecks, sizes.sqlChecks));
    connection.commit();
    double mapSeconds = 0;
    double sqlSeconds = 0;
    long long allowed = 0;
    long long disagreements = 0;
    for (auto _ : state)
    {
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < sizes.mapChecks; ++i)
            allowed += AskMap(*published, checks[static_cast<std::size_t>(i)]) ? 1 : 0;
        mapSeconds = SecondsSince(start);

        CSqlCheck sql(connection);
        std::vector<bool> answers;
        answers.reserve(static_cast<std::size_t>(sizes.sqlChecks));
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < sizes.sqlChecks; ++i)
            answers.push_back(sql.Ask(checks[static_cast<std::size_t>(i)]));
        sqlSeconds = SecondsSince(start);
        for (int i = 0; i < sizes.sqlChecks; ++i)
            disagreements += answers[static_cast<std::size_t>(i)] !=
                                     AskMap(*published, checks[static_cast<std::size_t>(i)])
                                 ? 1
                                 : 0;
    }
    connection.commit();
    connection.logoff();
    pool->Shutdown();
    if (disagreements != 0)
        state.SkipWithError(
            ("the map and the SQL join disagree on " + std::to_string(disagreements) + " checks").c_str());

    const double mapRate = sizes.mapChecks / mapSeconds;
    const double sqlRate = sizes.sqlChecks / sqlSeconds;
    state.counters["groups"] =
        static_cast<double>(generated.seed.staticGroups.size() + generated.seed.dynamicGroups.size());
    state.counters["computers"] = sizes.computers;
    state.counters["objects"] = static_cast<double>(generated.objects.size());
    state.counters["users"] = sizes.users;
    state.counters["map_checks_per_s"] = mapRate;
    state.counters["sql_checks_per_s"] = sqlRate;
    state.counters["vs_sql"] = sqlRate > 0 ? mapRate / sqlRate : 0;
    state.counters["allowed_share"] = static_cast<double>(allowed) / sizes.mapChecks;
    state.counters["acl_rows"] = static_cast<double>(rows);
    state.counters["build_s"] = buildSeconds;
    state.counters["build_compute_s"] = fullBuild.computeSeconds;
    state.counters["build_was_full"] = fullBuild.full ? 1 : 0;
    state.counters["rebuild_s"] = rebuildSeconds;
    state.counters["build_rss_mb"] = residentAdded / (1024.0 * 1024.0);
    state.counters["rss_bytes_per_row"] = rows > 0 ? residentAdded / static_cast<double>(rows) : 0;
}
BENCHMARK(BM_PermissionChecksAgainstSqlJoin)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
