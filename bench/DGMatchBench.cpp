// Members of a nested dynamic group (three templates: every 2nd, 3rd and 5th
// computer) for BRIX_BENCH_DG_COMPUTERS computers (default 100,000): through
// the in-memory storage's MatchComputers, filled by the loader from the test
// database, against the same question as one SELECT over the content status
// rows through the same ODBC layer (statement stream), in the same run.
// Seven further templates and older history rows fill the table around them.
// "vs_select" is the SELECT's time divided by the storage's.
#include <benchmark/benchmark.h>

#include <boost/uuid/uuid.hpp>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPool.h"
#include "bench/DatabaseBenchSupport.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/datastorage/DGLoader.h"
#include "database/groups/DGMemStorage.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ScratchDatabase.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::CDGLoader;
using Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::DGMemStorage;
using Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::TemplateKey;

// Keys 1 to 3 stand for these templates, and a computer is a member only when it matches all of
// them, so its number must be a multiple of 2, 3 and 5, that is of 30. With 100,000 computers that
// gives 3,333 members.
constexpr int kNestedTemplates = 3;
constexpr int kDivisors[kNestedTemplates] = {2, 3, 5};
constexpr std::int64_t kVersion = 7;

// Text that is not a number reads as 0 and is raised to 1. The computers table is built from six
// decimal digits, so a count above 1,000,000 still yields 1,000,000 computers.
int BenchComputers()
{
    const char* value = std::getenv("BRIX_BENCH_DG_COMPUTERS");
    return value != nullptr ? std::max(1, std::atoi(value)) : 100000;
}

/// Template t's uuid: sixteen bytes of t.
TemplateKey Key(int t)
{
    TemplateKey key;
    key.uuid.fill(static_cast<std::uint8_t>(t));
    key.version = kVersion;
    return key;
}

// The same sixteen bytes in the type that the statement stream binds.
boost::uuids::uuid Uuid(const TemplateKey& key)
{
    boost::uuids::uuid uuid{};
    std::copy(key.uuid.begin(), key.uuid.end(), uuid.begin());
    return uuid;
}

/// The content status table of `computers` computers in a scratch database,
/// and the storage loaded from it.
struct CDGBenchData
{
    // The pool takes its connection string from the scratch database, which is declared first and
    // so already exists here.
    CDGBenchData() : pool(Brix::Bench::MakeBenchPool(database.ConnectionString()))
    {
        connection.rlogon(database.ConnectionString().c_str(), 0);
        // ix_key holds every column that the SELECT reads, so the query can be answered from that
        // index alone.
        connection.direct_exec(
            "CREATE TABLE tblf_groupeval_content_status (SourceUuid_id INT, Uuid VARBINARY(16), Version "
            "BIGINT "
            "NULL, DeltaAction INT, is_history INT, KEY ix_source (SourceUuid_id), KEY ix_key (Uuid, "
            "Version, DeltaAction, is_history, SourceUuid_id))");
        connection.direct_exec("CREATE TABLE digits (d INT)");
        connection.direct_exec("INSERT INTO digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)");
        // Six copies of the digits table give each number from 1 to 1,000,000 once: the digits
        // 0,0,0,0,4,2 make 42, plus 1 is 43. The limit stands in HAVING because n is an alias of
        // the select list, which WHERE cannot see.
        connection.direct_exec(
            ("CREATE TABLE computers (n INT PRIMARY KEY) SELECT a.d * 100000 + b.d * 10000 + c.d * 1000 + "
             "e.d * 100 + f.d * 10 + g.d + 1 AS n FROM digits a, digits b, digits c, digits e, digits f, "
             "digits g HAVING n <= " +
             std::to_string(BenchComputers()))
                .c_str());
        // The nested templates 1 to 3, current and one older version each.
        for (int t = 0; t < kNestedTemplates; ++t)
        {
            const std::string where = " FROM computers WHERE n % " + std::to_string(kDivisors[t]) + " = 0";
            // For t = 0 this is UNHEX of '01' sixteen times, the same bytes that Key(1) holds. The
            // digit is written in decimal after a '0', so the form works only up to template 9.
            const std::string uuid = "UNHEX(REPEAT('0" + std::to_string(t + 1) + "', 16))";
            connection.direct_exec(("INSERT INTO tblf_groupeval_content_status SELECT n, " + uuid + ", " +
                                    std::to_string(kVersion) + ", 1, 0" + where)
                                       .c_str());
            // The same computers again under version 6 and marked as history. The SELECT must
            // leave these rows out, or a computer would count more than once per template.
            connection.direct_exec(("INSERT INTO tblf_groupeval_content_status SELECT n, " + uuid + ", " +
                                    std::to_string(kVersion - 1) + ", 1, 1" + where)
                                       .c_str());
        }
        // Templates 4 to 10: each computer matches one of them.
        connection.direct_exec(
            "INSERT INTO tblf_groupeval_content_status SELECT n, UNHEX(REPEAT(CONCAT('0', n % 7 + 4), 16)), "
            "7, "
            "1, 0 FROM computers WHERE n % 7 < 6");
        // Computers with n % 7 = 6 belong to template 10, which needs a statement of its own:
        // CONCAT('0', 10) would give three hex digits per repeat, not the byte 0A.
        connection.direct_exec(
            "INSERT INTO tblf_groupeval_content_status SELECT n, UNHEX(REPEAT('0A', 16)), 7, 1, 0 FROM "
            "computers WHERE n % 7 = 6");
        // Refreshes the index statistics after the bulk inserts, so that the optimizer plans the
        // timed SELECT on current figures.
        connection.direct_exec("ANALYZE TABLE tblf_groupeval_content_status");
        // The loader reads through the pool's connections, which do not see this connection's
        // uncommitted rows.
        connection.commit();
        CDGLoader::LoadAllDevices(storage, pool, DatabaseType::MySQL);
        for (int t = kNestedTemplates; t >= 1; --t)
            keys.push_back(Key(t));
    }
    ~CDGBenchData() { connection.logoff(); }

    /// The innermost group's template first, as the hierarchy lists them.
    std::vector<std::int32_t> ByStorage() const { return storage.MatchComputers(keys); }

    // Keeps the current rows of any of the keys and then the computers that have as many rows as
    // there are keys. Computer 30 has three rows and stays; computer 6 has two and drops out. This
    // relies on one current row per computer and template.
    std::vector<std::int32_t> BySelect()
    {
        std::string conditions;
        // Each key gets its own numbered placeholders, for the first one (Uuid = :u0<raw[16]> AND
        // Version = :v0<bigint>).
        for (std::size_t i = 0; i < keys.size(); ++i)
            conditions += std::string(i == 0 ? "" : " OR ") + "(Uuid = :u" + std::to_string(i) +
                          "<raw[16]> AND Version = :v" + std::to_string(i) + "<bigint>)";
        COtlNocommitLobStream select(1000,
                                     ("SELECT SourceUuid_id FROM tblf_groupeval_content_status WHERE "
                                      "DeltaAction = 1 AND is_history = 0 "
                                      "AND (" +
                                      conditions + ") GROUP BY SourceUuid_id HAVING COUNT(*) = " +
                                      std::to_string(keys.size()) + " ORDER BY SourceUuid_id")
                                         .c_str(),
                                     connection, false, 32768);
        // The values go in the order of the placeholders, uuid before version for each key.
        for (const TemplateKey& key : keys)
            select << Uuid(key) << static_cast<long long>(key.version);
        std::vector<std::int32_t> ids;
        while (!select.eof())
        {
            int id = 0;
            select >> id;
            ids.push_back(id);
        }
        // Ends the read's transaction; this commit is part of the time measured for the SELECT.
        connection.commit();
        return ids;
    }

    // Members are destroyed in reverse order, so the scratch database outlives the storage, the
    // pool and the connection.
    Brix::Testing::CScratchDatabase database{"brixbench_dg"};
    otl_connect connection;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
    DGMemStorage storage;
    std::vector<TemplateKey> keys;
};

// Builds the data on the first call and shares it among the benchmarks. A failed build skips the
// calling benchmark and leaves the pointer null, so callers must test it, and the next call tries
// again.
std::unique_ptr<CDGBenchData>& Data(benchmark::State& state)
{
    static std::unique_ptr<CDGBenchData> data;
    if (!data)
    {
        try
        {
            // Started before the data, because the code made there takes its loggers when it is
            // made.
            Brix::Bench::StartTraceLog("brix-dg-match-bench.log");
            data = std::make_unique<CDGBenchData>();
        }
        catch (const std::exception& error)
        {
            state.SkipWithError(error.what());
        }
    }
    return data;
}

void BM_MatchComputers(benchmark::State& state)
{
    auto& data = Data(state);
    if (!data)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(data->ByStorage());
    // Asked once more after the loop, so the count adds nothing to the measured time.
    state.counters["members"] = static_cast<double>(data->ByStorage().size());
}

void BM_ContentStatusSelect(benchmark::State& state)
{
    auto& data = Data(state);
    if (!data)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(data->BySelect());
    state.counters["members"] = static_cast<double>(data->BySelect().size());
}

// Both in each iteration; the answers must agree.
void BM_MatchComputersVersusSelect(benchmark::State& state)
{
    auto& data = Data(state);
    if (!data)
        return;
    double storageSeconds = 0;
    double selectSeconds = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const auto fromStorage = data->ByStorage();
        const auto t1 = std::chrono::steady_clock::now();
        const auto fromSelect = data->BySelect();
        const auto t2 = std::chrono::steady_clock::now();
        // Vectors compare element by element, so both answers must also be in the same order; the
        // SELECT sorts by id for this.
        if (fromStorage != fromSelect)
            state.SkipWithError("the storage and the SELECT found different members");
        storageSeconds += std::chrono::duration<double>(t1 - t0).count();
        selectSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["storage_ms"] = storageSeconds * 1000 / iterations;
    state.counters["select_ms"] = selectSeconds * 1000 / iterations;
    // Above 1 the storage is faster: 0.5 s of SELECTs against 0.01 s of storage calls gives 50.
    state.counters["vs_select"] = storageSeconds > 0 ? selectSeconds / storageSeconds : 0;
}

BENCHMARK(BM_MatchComputers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentStatusSelect)->Unit(benchmark::kMillisecond);
// The fixed count makes both sums cover ten paired runs, whatever a single run takes.
BENCHMARK(BM_MatchComputersVersusSelect)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
