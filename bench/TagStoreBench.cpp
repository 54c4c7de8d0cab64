// The first-generation tag store on the test database (BRIX_TEST_ODBC)
// against an SQLite table of (tag, object) rows with an index, on the same
// data in the same run. BRIX_BENCH_TAG_ASSIGNMENTS assignments (default
// 1,000,000) of kTags tags, each over assignments / kTags of
// assignments / 10 objects; half the tags are stored in a snapshot, the other
// half (with the objects only they use) stay in the journals. Timed:
//  - load: a new executor loads snapshot and journals from the database;
//    SQLite: the rows inserted into the table in one transaction;
//  - query: per tag the objects that carry it, then the usage counts of all
//    tags over kSelected objects; SQLite: the same answers by SELECT on the
//    indexed table;
//  - compaction: the loaded executor compacts and stores a full snapshot;
//    SQLite: the index on (tag, object) is built.
// Reports the times in milliseconds and "load_vs_sqlite", "query_vs_sqlite"
// and "compaction_vs_index", the store's time divided by SQLite's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPool.h"
#include "bench/DatabaseBenchSupport.h"
#include "database/tags/blockstore/Executor.h"
#include "database/tags/blockstore/Mapper.h"
#include "database/tags/expressions/Expressions.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Bench::SecondsSince;
using Names = CExecutor::Names;

constexpr int kTags = 100;
constexpr int kSelected = 1000;

int Assignments()
{
    const char* value = std::getenv("BRIX_BENCH_TAG_ASSIGNMENTS");
    return value != nullptr ? std::max(kTags * 10, std::atoi(value)) : 1000000;
}

std::string ObjectName(int i)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", i);
    return text;
}

/// The objects of every tag: tag t carries a run of objects from t * 7919
/// (modulo the object count), so the first half of the tags leaves some
/// objects to the second.
struct Content
{
    Content()
    {
        const int objects = Assignments() / 10;
        const int perTag = Assignments() / kTags;
        for (int t = 0; t < kTags; ++t)
        {
            tags.push_back("tag" + std::to_string(t));
            members.emplace_back();
            for (int j = 0; j < perTag; ++j)
                members.back().push_back(ObjectName((t * 7919 + j) % objects));
        }
        for (int i = 0; i < kSelected; ++i)
            selected.push_back(ObjectName(i * 7 % objects));
    }
    Names tags;
    std::vector<Names> members;
    Names selected;
};

void Check(int code, sqlite3* db)
{
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

/// The SQLite side: a file database of one table in the temporary folder.
class CSqlitePath
{
public:
    CSqlitePath() : m_path(std::filesystem::temp_directory_path() / "brix-tags-bench.sqlite")
    {
        std::filesystem::remove(m_path);
        Check(sqlite3_open(m_path.c_str(), &m_db), m_db);
        Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
        Exec("CREATE TABLE tags (tag TEXT NOT NULL, object TEXT NOT NULL)");
    }
    ~CSqlitePath()
    {
        sqlite3_close(m_db);
        std::filesystem::remove(m_path);
    }
    void Exec(const std::string& sql)
    {
        Check(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), m_db);
    }

    void Load(const Content& content)
    {
        Exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        Check(sqlite3_prepare_v2(m_db, "INSERT INTO tags VALUES (?, ?)", -1, &insert, nullptr), m_db);
        for (std::size_t t = 0; t < content.tags.size(); ++t)
        {
            for (const auto& object : content.members[t])
            {
                sqlite3_bind_text(insert, 1, content.tags[t].c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 2, object.c_str(), -1, SQLITE_STATIC);
                Check(sqlite3_step(insert), m_db);
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(insert);
        Exec("COMMIT");
    }
    void BuildIndex() { Exec("CREATE INDEX tags_by_tag ON tags (tag, object)"); }

    /// The objects of every tag and the counts over the selection; returns
    /// the number of objects read.
    std::size_t Query(const Content& content)
    {
        std::size_t read = 0;
        sqlite3_stmt* select = nullptr;
        Check(sqlite3_prepare_v2(m_db, "SELECT object FROM tags WHERE tag = ?", -1, &select, nullptr), m_db);
        for (const auto& tag : content.tags)
        {
            sqlite3_bind_text(select, 1, tag.c_str(), -1, SQLITE_STATIC);
            while (sqlite3_step(select) == SQLITE_ROW)
                read += sqlite3_column_bytes(select, 0) > 0 ? 1 : 0;
            sqlite3_reset(select);
        }
        sqlite3_finalize(select);
        std::string in;
        for (const auto& object : content.selected)
            in += (in.empty() ? "'" : ",'") + object + "'";
        sqlite3_stmt* count = nullptr;
        Check(sqlite3_prepare_v2(
                  m_db, ("SELECT COUNT(*) FROM tags WHERE tag = ? AND object IN (" + in + ")").c_str(), -1,
                  &count, nullptr),
              m_db);
        for (const auto& tag : content.tags)
        {
            sqlite3_bind_text(count, 1, tag.c_str(), -1, SQLITE_STATIC);
            Check(sqlite3_step(count), m_db);
            benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
            sqlite3_reset(count);
        }
        sqlite3_finalize(count);
        return read;
    }

private:
    std::filesystem::path m_path;
    sqlite3* m_db = nullptr;
};

/// The objects of every tag and the counts over the selection; returns the
/// number of objects read.
std::size_t QueryExecutor(CExecutor& executor, const Content& content)
{
    std::size_t read = 0;
    for (const auto& tag : content.tags)
        read += executor.Query(MakeName(tag)).size();
    benchmark::DoNotOptimize(executor.CountTagUsage({}, content.selected));
    return read;
}

void BM_TagStoreAgainstSqliteIndex(benchmark::State& state)
{
    // The pool and the executor take their loggers when they are made.
    Brix::Bench::StartTraceLog("brix-tags-bench.log");
    const Content content;
    Brix::Testing::CScratchDatabase database("brixtagbench");
    Brix::Testing::InstallFromTemplate(database.ConnectionString());
    auto pool = Brix::Bench::MakeBenchPool(database.ConnectionString());
    auto mapper = std::make_shared<CMapper>(Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL, pool);
    {
        // Untimed: half the tags into a snapshot, the other half into the journals.
        CExecutor writer(mapper);
        writer.Load();
        writer.SetRunStrategy(nullptr);
        for (int t = 0; t < kTags / 2; ++t)
            writer.Set(content.tags[t], content.members[t]);
        writer.CompactAsync();
        writer.DropEvictedBlocks();
        for (int t = kTags / 2; t < kTags; ++t)
            writer.Set(content.tags[t], content.members[t]);
    }
    double load = 0, query = 0, compaction = 0, sqliteLoad = 0, sqliteQuery = 0, sqliteIndex = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        auto executor = std::make_shared<CExecutor>(mapper);
        executor->Load();
        const double loadTime = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        const std::size_t read = QueryExecutor(*executor, content);
        const double queryTime = SecondsSince(start);
        executor->SetRunStrategy(nullptr);
        start = std::chrono::steady_clock::now();
        executor->CompactAsync();
        const double compactionTime = SecondsSince(start);
        executor->DropEvictedBlocks();

        CSqlitePath sqlite;
        start = std::chrono::steady_clock::now();
        sqlite.Load(content);
        const double sqliteLoadTime = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        sqlite.BuildIndex();
        const double sqliteIndexTime = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        const std::size_t sqliteRead = sqlite.Query(content);
        const double sqliteQueryTime = SecondsSince(start);
        if (read != static_cast<std::size_t>(Assignments()) || sqliteRead != read)
        {
            state.SkipWithError("the two paths read different assignments");
            return;
        }
        load += loadTime;
        query += queryTime;
        compaction += compactionTime;
        sqliteLoad += sqliteLoadTime;
        sqliteQuery += sqliteQueryTime;
        sqliteIndex += sqliteIndexTime;
        state.SetIterationTime(loadTime + queryTime + compactionTime + sqliteLoadTime + sqliteIndexTime +
                               sqliteQueryTime);
    }
    pool->Shutdown();
    const auto runs = static_cast<double>(state.iterations());
    state.counters["assignments"] = Assignments();
    state.counters["load_ms"] = 1000 * load / runs;
    state.counters["query_ms"] = 1000 * query / runs;
    state.counters["compaction_ms"] = 1000 * compaction / runs;
    state.counters["sqlite_load_ms"] = 1000 * sqliteLoad / runs;
    state.counters["sqlite_query_ms"] = 1000 * sqliteQuery / runs;
    state.counters["sqlite_index_ms"] = 1000 * sqliteIndex / runs;
    state.counters["load_vs_sqlite"] = load / sqliteLoad;
    state.counters["query_vs_sqlite"] = query / sqliteQuery;
    state.counters["compaction_vs_index"] = compaction / sqliteIndex;
}
BENCHMARK(BM_TagStoreAgainstSqliteIndex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
