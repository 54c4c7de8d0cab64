// The second-generation tag store against an SQLite table of (tag, type,
// object) with an index on (tag, type, object), over the same assignments
// in the same run. BRIX_BENCH_TAG_ASSIGNMENTS assignments (default
// 1,000,000) spread over 100 tags, half on computers and half on staff
// users, drawn from 200,000 objects of each type.
//
// BM_SetTags sets every assignment through TagsExecutor::InternalSet (one
// call per tag, each writing its rows to tbl_tags_g2_data on the test
// database, BRIX_TEST_ODBC) and inserts the same rows into the SQLite table
// in one transaction per tag. BM_QueryTags asks both for each tag's
// objects of each type, the usage counts of every tag among 1,000 objects
// and the tags of 1,000 objects. "vs_sqlite" is SQLite's time divided by
// the executor's (above 1: the executor is faster); "load_s" is the time a
// restarted executor takes to read the table back.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "bench/BenchPool.h"
#include "bench/BenchTraceLog.h"
#include "database/installer/DatabaseInstaller.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/ConnectionPool.h"
#include "database/tags/expressions/Expressions.h"
#include "database/tags/g2/TagsExecutor.h"
#include "database/tags/g2/TagsG2DataMapper.h"
#include "database/testing/ScratchDatabase.h"

namespace
{

namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Server::TagsG2::IdsByType;
using Server::TagsG2::TagsExecutor;
using Server::TagsG2::TagsG2DataMapper;
using Clock = std::chrono::steady_clock;

constexpr auto kComputer = Brix::Common::DataDefinition::StaticObject::COMPUTER;
constexpr auto kStaffUser = Brix::Common::DataDefinition::StaticObject::STAFF_USER;
constexpr int kTags = 100;
// Both types number their objects from 1 to this value, so the same number can be a computer and a
// staff user at once.
constexpr int kObjectsPerType = 200000;
constexpr int kProbeObjects = 1000;

// The minimum of kTags * 2 = 200 gives every list of one tag and one type at least one id. A value
// that atoi cannot read counts as 0 and so becomes 200.
std::size_t Assignments()
{
    const char* value = std::getenv("BRIX_BENCH_TAG_ASSIGNMENTS");
    return value != nullptr ? static_cast<std::size_t>(std::max(kTags * 2, std::atoi(value))) : 1000000;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string TagName(int tag)
{
    return "tag " + std::to_string(tag);
}

// A step ends in SQLITE_ROW or SQLITE_DONE and the other calls in SQLITE_OK, so one check serves
// both kinds.
void CheckSqlite(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

/// A prepared SQLite statement, finalised with the object.
class CStatement
{
public:
    // If the SQL does not compile, the constructor throws and the destructor does not run. Nothing
    // leaks, because sqlite3_prepare_v2 sets the handle to null on an error.
    CStatement(sqlite3* db, const char* sql) : m_db(db)
    {
        CheckSqlite(sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr), db, sql);
    }
    ~CStatement() { sqlite3_finalize(m_statement); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    sqlite3_stmt* operator*() const { return m_statement; }
    bool Step()
    {
        const int rc = sqlite3_step(m_statement);
        CheckSqlite(rc, m_db, "sqlite3_step");
        return rc == SQLITE_ROW;
    }
    // A statement that has been stepped refuses new bindings until it is reset. Clearing the
    // bindings also drops pointers to text bound with SQLITE_STATIC, which may be gone by the next
    // use.
    void Reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }

private:
    // Borrowed: the connection has to stay open until the statement is finalised, as sqlite3_close
    // refuses to close while statements are left.
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

/// The SQLite side: a database file of its own in the temporary folder.
class CSqliteTags
{
public:
    CSqliteTags() : m_path(std::filesystem::temp_directory_path() / "brix-tags-g2-bench.sqlite")
    {
        std::filesystem::remove(m_path);
        CheckSqlite(sqlite3_open(m_path.c_str(), &m_db), m_db, "sqlite3_open");
        Exec("CREATE TABLE tags (tag TEXT NOT NULL, type INTEGER NOT NULL, object INTEGER NOT NULL)");
        // Both indexes exist before the first insert, so their upkeep is part of the time
        // SetThroughSqlite measures.
        Exec("CREATE INDEX ix_tags ON tags (tag, type, object)");
        // Serves the lookup by object alone, which an index starting with tag cannot narrow down.
        Exec("CREATE INDEX ix_tags_object ON tags (object)");
    }
    ~CSqliteTags()
    {
        sqlite3_close(m_db);
        std::filesystem::remove(m_path);
    }
    void Exec(const char* sql) { CheckSqlite(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), m_db, sql); }
    sqlite3* Db() const { return m_db; }

private:
    std::filesystem::path m_path;
    sqlite3* m_db = nullptr;
};

/// The assignments, the installed database and its pool, made once.
struct Setting
{
    Setting() : database("brixbenchtags")
    {
        Brix::Bench::StartTraceLog("brix-tags-g2-bench-trace.log");
        admin.rlogon(database.ConnectionString().c_str());
        Brix::Database::Installer::InstallDatabase(admin, DatabaseType::MySQL);
        admin.commit();
        pool = Brix::Bench::MakeBenchPool(database.ConnectionString());

        // Each tag gets its share of distinct ids of each type, ascending.
        std::mt19937 random(65);
        // With the default, 1,000,000 / 200 = 5,000 ids per tag and type. The ids of a list are
        // distinct as long as this does not exceed kObjectsPerType, that is up to 40,000,000
        // assignments.
        const std::size_t perList = Assignments() / (kTags * 2);
        for (int tag = 0; tag < kTags; ++tag)
        {
            IdsByType ids;
            for (const auto type : {kComputer, kStaffUser})
            {
                // Shuffling all ids and keeping the first perList gives distinct ids without a
                // check for repeats. The fixed seed makes repeated runs of the same program draw
                // the same lists.
                std::vector<int> all(kObjectsPerType);
                for (int i = 0; i < kObjectsPerType; ++i)
                    all[i] = i + 1;
                std::shuffle(all.begin(), all.end(), random);
                all.resize(perList);
                std::sort(all.begin(), all.end());
                ids[type] = std::move(all);
            }
            assignments.push_back(std::move(ids));
        }
        for (int i = 0; i < kProbeObjects; ++i)
            probes.push_back(static_cast<int>(random() % kObjectsPerType) + 1);
    }

    // Has to run before an executor loads, so that Load finds no rows from an earlier turn.
    void Empty()
    {
        admin.direct_exec("TRUNCATE TABLE tbl_tags_g2_data");
        admin.commit();
    }

    // Members are destroyed in reverse order, so the pool and admin go before the database they
    // connect to.
    Brix::Testing::CScratchDatabase database;
    otl_connect admin;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
    std::vector<IdsByType> assignments;
    std::vector<int> probes;
};

// Built on the first call, so whichever benchmark runs first makes the set-up, outside its timed
// loop.
Setting& Shared()
{
    static Setting setting;
    return setting;
}

// A fresh executor with its own mapper starts from what Load reads from the table, as after a
// restart; the connection pool is shared.
std::unique_ptr<TagsExecutor> LoadedExecutor(Setting& s)
{
    auto executor =
        std::make_unique<TagsExecutor>(std::make_shared<TagsG2DataMapper>(DatabaseType::MySQL, s.pool));
    executor->Load();
    return executor;
}

// Emptying the table and loading the executor come before the clock starts. The rows stay in the
// table afterwards, where BM_SetTags and BM_QueryTags read them back through LoadedExecutor.
double SetThroughExecutor(Setting& s)
{
    s.Empty();
    auto executor = LoadedExecutor(s);
    const auto start = Clock::now();
    for (int tag = 0; tag < kTags; ++tag)
        executor->InternalSet(true, TagName(tag), s.assignments[tag]);
    return Seconds(start);
}

// Deleting the old rows and preparing the insert are untimed; the commits are timed. The rows stay
// in the table for QuerySqlite.
double SetThroughSqlite(Setting& s, CSqliteTags& sqlite)
{
    sqlite.Exec("DELETE FROM tags");
    CStatement insert(sqlite.Db(), "INSERT INTO tags (tag, type, object) VALUES (?, ?, ?)");
    const auto start = Clock::now();
    for (int tag = 0; tag < kTags; ++tag)
    {
        const std::string name = TagName(tag);
        sqlite.Exec("BEGIN");
        for (const auto& [type, ids] : s.assignments[tag])
        {
            for (const int id : ids)
            {
                // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so name
                // must live until Reset clears the bindings.
                sqlite3_bind_text(*insert, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
                sqlite3_bind_int(*insert, 2, static_cast<int>(type));
                sqlite3_bind_int(*insert, 3, id);
                insert.Step();
                insert.Reset();
            }
        }
        sqlite.Exec("COMMIT");
    }
    return Seconds(start);
}

void BM_SetTags(benchmark::State& state)
{
    Setting& s = Shared();
    CSqliteTags sqlite;
    double executorSeconds = 0;
    double sqliteSeconds = 0;
    for (auto _ : state)
    {
        const double executorTurn = SetThroughExecutor(s);
        executorSeconds += executorTurn;
        sqliteSeconds += SetThroughSqlite(s, sqlite);
        state.SetIterationTime(executorTurn);
    }
    // Reads back the rows of the last loop turn. The time includes making the mapper and the
    // executor, and goes to a counter, not into the reported time.
    const auto loadStart = Clock::now();
    const auto restarted = LoadedExecutor(s);
    state.counters["load_s"] = Seconds(loadStart);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["executor_s"] = executorSeconds / iterations;
    state.counters["sqlite_s"] = sqliteSeconds / iterations;
    // The number of iterations cancels out, so the totals will do: 12 s for SQLite against 4 s for
    // the executor gives 3.
    state.counters["vs_sqlite"] = sqliteSeconds / executorSeconds;
    state.counters["assignments"] = static_cast<double>(Assignments());
}

/// What both sides answer, summed so that no work is optimised away.
struct Answers
{
    std::size_t objects = 0;
    long counts = 0;
    // Bytes of the joined tag lists, so the order of the names within a list does not matter: "tag
    // 3,tag 12" and "tag 12,tag 3" both add 12.
    std::size_t listed = 0;
};

Answers QueryExecutor(const Setting& s, const TagsExecutor& executor)
{
    Answers answers;
    std::vector<std::string> names;
    for (int tag = 0; tag < kTags; ++tag)
    {
        names.push_back(TagName(tag));
        const auto expression = boost::make_shared<Server::CNameExpression>(names.back());
        for (const auto type : {kComputer, kStaffUser})
            answers.objects += executor.QueryObjectsOfType(expression, type).size();
    }
    for (const auto& [name, count] : executor.GetUsageCounts(names, s.probes))
        answers.counts += count;
    for (const auto& [id, text] : executor.GetTagsList(s.probes))
        answers.listed += text.size();
    return answers;
}

Answers QuerySqlite(const Setting& s, CSqliteTags& sqlite)
{
    Answers answers;
    // Equality on tag and type lets ix_tags deliver the rows in object order, without a separate
    // sort.
    CStatement objects(sqlite.Db(), "SELECT object FROM tags WHERE tag = ? AND type = ? ORDER BY object");
    for (int tag = 0; tag < kTags; ++tag)
    {
        const std::string name = TagName(tag);
        for (const auto type : {kComputer, kStaffUser})
        {
            sqlite3_bind_text(*objects, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
            sqlite3_bind_int(*objects, 2, static_cast<int>(type));
            while (objects.Step())
                ++answers.objects;
            objects.Reset();
        }
    }
    // A temporary table lasts as long as its connection, which the benchmark loop reuses, so the
    // table of the previous turn is dropped first. Filling it again counts towards SQLite's time.
    sqlite.Exec("DROP TABLE IF EXISTS probes");
    sqlite.Exec("CREATE TEMPORARY TABLE probes (object INTEGER NOT NULL)");
    {
        CStatement probe(sqlite.Db(), "INSERT INTO probes (object) VALUES (?)");
        for (const int id : s.probes)
        {
            sqlite3_bind_int(*probe, 1, id);
            probe.Step();
            probe.Reset();
        }
    }
    // Prepared after probes is created, since SQL naming a missing table does not compile. IN
    // counts a row once even if its id is in probes twice. There is no condition on type, so id 7
    // matches computer 7 and staff user 7 alike.
    CStatement counts(sqlite.Db(),
                      "SELECT COUNT(*) FROM tags WHERE tag = ? AND object IN (SELECT object FROM probes)");
    for (int tag = 0; tag < kTags; ++tag)
    {
        const std::string name = TagName(tag);
        sqlite3_bind_text(*counts, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
        if (counts.Step())
            answers.counts += sqlite3_column_int64(*counts, 0);
        counts.Reset();
    }
    // An aggregate without GROUP BY yields one row even for an object with no tags. Its value is
    // then null, and the check below adds nothing.
    CStatement listed(sqlite.Db(), "SELECT group_concat(tag, ',') FROM tags WHERE object = ?");
    for (const int id : s.probes)
    {
        sqlite3_bind_int(*listed, 1, id);
        // The text is fetched before its size, so that the bytes counted are those of the UTF-8
        // form.
        if (listed.Step() && sqlite3_column_text(*listed, 0) != nullptr)
            answers.listed += static_cast<std::size_t>(sqlite3_column_bytes(*listed, 0));
        listed.Reset();
    }
    return answers;
}

// Fills both sides itself, so it does not depend on BM_SetTags having run. The executor that set
// the tags is gone by the time of the queries; the one asked has its content from Load.
void BM_QueryTags(benchmark::State& state)
{
    Setting& s = Shared();
    CSqliteTags sqlite;
    SetThroughExecutor(s);
    SetThroughSqlite(s, sqlite);
    const auto executor = LoadedExecutor(s);
    double executorSeconds = 0;
    double sqliteSeconds = 0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        const Answers fromExecutor = QueryExecutor(s, *executor);
        const double executorTurn = Seconds(start);
        executorSeconds += executorTurn;
        start = Clock::now();
        const Answers fromSqlite = QuerySqlite(s, sqlite);
        sqliteSeconds += Seconds(start);
        if (fromExecutor.objects != fromSqlite.objects || fromExecutor.counts != fromSqlite.counts ||
            fromExecutor.listed != fromSqlite.listed)
        {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("the executor and SQLite answer differently");
            break;
        }
        benchmark::DoNotOptimize(fromExecutor.objects);
        state.SetIterationTime(executorTurn);
    }
    // Leaving the loop early can mean a count of 0, so the divisor is kept at 1 or more.
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["executor_s"] = executorSeconds / iterations;
    state.counters["sqlite_s"] = sqliteSeconds / iterations;
    state.counters["vs_sqlite"] = sqliteSeconds / executorSeconds;
}

}  // namespace

// The reported time is the executor's; SQLite's is in the counters.
BENCHMARK(BM_SetTags)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_QueryTags)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
