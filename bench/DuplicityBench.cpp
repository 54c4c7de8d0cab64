// Duplicate detection of received logs on the test database (BRIX_TEST_ODBC):
// a batch of resent logs (every key stored and in the block cache), a batch
// of new logs (every key decided by the Bloom filter), and, for comparison,
// the same pairs as the resent batch looked up with one IN query.
// BRIX_BENCH_DUP_ITEMS sets the batch size (default 100,000).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchTraceLog.h"
#include "database/duplicity/DuplicityDetector.h"
#include "database/odbc/OtlStream.h"
#include "database/testing/ScratchDatabase.h"

namespace
{

namespace Duplicity = Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection;

constexpr std::int32_t kLogType = 1;
constexpr int kSources = 100;

std::size_t Items()
{
    const char* value = std::getenv("BRIX_BENCH_DUP_ITEMS");
    return value != nullptr ? static_cast<std::size_t>(std::max(kSources, std::atoi(value))) : 100000;
}

/// The trace log, which the detector needs before it is made.
struct TraceLogOn
{
    TraceLogOn() { Brix::Bench::StartTraceLog("brix-duplicity-bench-trace.log"); }
};

/// The table of stored keys (every source with the even numbers), the two
/// batches and a detector whose block cache knows the resent batch.
struct Setting
{
    Setting() : database("brixbenchdup")
    {
        Brix::Bench::StartTraceLog("brix-duplicity-bench-trace.log");

        db.rlogon(database.ConnectionString().c_str());
        db.direct_exec(
            "CREATE TABLE bench_events (SourceUuid_id INT NOT NULL, sequence_no BIGINT NOT NULL, "
            "KEY ix (SourceUuid_id, sequence_no))");
        const std::size_t perSource = Items() / kSources;
        for (std::size_t q = 0; q < perSource; ++q)
            for (int s = 1; s <= kSources; ++s)
            {
                resent.push_back({kLogType, s, static_cast<std::int64_t>(2 * q)});
                fresh.push_back({kLogType, s, static_cast<std::int64_t>(2 * q + 1)});
            }
        otl_nocommit_stream insert(1000, "INSERT INTO bench_events VALUES (:s<int>, :q<bigint>)", db);
        for (const auto& item : resent)
            insert << item.sourceId << static_cast<long long>(item.sequenceNumber);
        insert.close();
        db.commit();

        context = {0, &db, {{kLogType, "bench_events"}}};
        std::vector<Duplicity::DuplicityItem> ignored;
        warm.ProcessItems(context, resent, ignored);
    }

    TraceLogOn traceLog;
    Brix::Testing::CScratchDatabase database;
    otl_connect db;
    std::vector<Duplicity::DuplicityItem> resent;
    std::vector<Duplicity::DuplicityItem> fresh;
    Duplicity::DuplicityQueryContext context{};
    Duplicity::CDuplicityDetector warm;
};

Setting& Shared()
{
    static Setting setting;
    return setting;
}

// Every item stored and found in its source's block.
void BM_DetectResentLogs(benchmark::State& state)
{
    Setting& s = Shared();
    std::vector<Duplicity::DuplicityItem> found;
    for (auto _ : state)
    {
        s.warm.ProcessItems(s.context, s.resent, found);
        benchmark::DoNotOptimize(found.data());
    }
    if (!found.empty())
        state.SkipWithError("resent logs judged new");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.resent.size()));
}
BENCHMARK(BM_DetectResentLogs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every item new to a freshly loaded filter.
void BM_DetectNewLogs(benchmark::State& state)
{
    Setting& s = Shared();
    std::vector<Duplicity::DuplicityItem> found;
    for (auto _ : state)
    {
        state.PauseTiming();
        Duplicity::CDuplicityDetector detector;
        detector.GetFilter(s.context, kLogType);
        state.ResumeTiming();
        detector.ProcessItems(s.context, s.fresh, found);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.fresh.size()));
}
BENCHMARK(BM_DetectNewLogs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resent batch's pairs in one IN query, rows read back.
void BM_InQueryOfTheSamePairs(benchmark::State& state)
{
    Setting& s = Shared();
    std::string sql =
        "SELECT SourceUuid_id, sequence_no FROM bench_events WHERE (SourceUuid_id, sequence_no) IN (";
    for (std::size_t i = 0; i < s.resent.size(); ++i)
        sql += (i == 0 ? "(" : ",(") + std::to_string(s.resent[i].sourceId) + "," +
               std::to_string(s.resent[i].sequenceNumber) + ")";
    sql += ")";
    std::size_t rows = 0;
    for (auto _ : state)
    {
        rows = 0;
        otl_nocommit_stream stream(10000, sql.c_str(), s.db);
        while (!stream.eof())
        {
            int source = 0;
            long long sequence = 0;
            stream >> source >> sequence;
            ++rows;
        }
        s.db.commit();
    }
    if (rows != s.resent.size())
        state.SkipWithError("the IN query missed stored pairs");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.resent.size()));
}
BENCHMARK(BM_InQueryOfTheSamePairs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
