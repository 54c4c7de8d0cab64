// The log backup store against a raw copy on the test database
// (BRIX_TEST_ODBC), in a scratch database of its own. The table holds
// BRIX_BENCH_BACKUP_ROWS small rows (default 1,000,000) of one log type; each
// run backs up the first tenth of them or all of them through
// CLogBackuper::BackupOldLogs (read by the row pump, packed into compressed
// blocks) and reads them back through CLogBackuper::ReadOldLogs; in the same
// run the same rows are copied into a table of the same shape with one
// INSERT ... SELECT. "vs_raw" is the raw copy's time divided by the
// backup's and restore's together; "peak_rss_mb" is the process's peak
// resident memory during the run (the peak is reset before it), so that the
// two sizes show whether memory grows with the rows read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/BenchTraceLog.h"
#include "database/cleanup/ConditionFromText.h"
#include "database/logmappers/DataSchema.h"
#include "database/logmappers/FuncBuilders.h"
#include "database/logmappers/LogBackuper.h"
#include "database/logmappers/UpgradeLogMapper.h"
#include "database/pool/tests/PoolTestSupport.h"

namespace
{

namespace LogMappers = Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kLogType = 122;

std::int64_t RowCount()
{
    const char* value = std::getenv("BRIX_BENCH_BACKUP_ROWS");
    return value != nullptr ? std::max<std::int64_t>(1, std::atoll(value)) : 1000000;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Resets the process's peak resident memory to its current one.
void ResetPeakResidentMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's peak resident memory in megabytes (VmHWM).
double PeakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

// A log row of about 60 bytes of symbol data: two numbers and a short text;
// the rows with CSN up to `rows`.
LogMappers::CDataSchema::SelectFactory Factory(std::int64_t rows)
{
    return [rows](LogMappers::CDataSchema::RowCreator creator)
    {
        auto select = std::make_shared<LogMappers::CSelectObjectSerializable>(std::move(creator));
        select->SetTable("tblf_bench_event", "A");
        select->AddSelect("A.sequence_no", LogMappers::BuildSetSequenceNoCall());
        select->AddSelect("A.CSN", LogMappers::BuildSetPrimaryKeyCall());
        select->AddSelect("A.amount", LogMappers::BuildAddSymbolIntegerCall(1));
        select->AddSelect("A.label", LogMappers::BuildAddSymbolStringCall(2));
        select->SetWhere(Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup::MakeConditionFromText(
            "A.CSN>:p1<bigint> AND A.CSN<=" + std::to_string(rows)));
        select->SetOrder({"A.CSN"});
        select->SetLimit(":p2<bigint>");
        return select;
    };
}

// The trace log that the store writes to, set up before anything else.
struct CTraceLog
{
    CTraceLog() { Brix::Bench::StartTraceLog("brix-logbackup-bench-trace.log"); }
};

/// The database with its rows, the pool and the read schema, made once.
struct Setting
{
    Setting() : db("brixbenchbk"), schema(std::make_shared<LogMappers::CDataSchema>(DatabaseType::MySQL))
    {
        const std::string create =
            " (CSN BIGINT NOT NULL PRIMARY KEY, sequence_no BIGINT NOT NULL, amount "
            "BIGINT NULL, label VARCHAR(64) NULL) ENGINE=InnoDB";
        Brix::Testing::ExecuteOn(db.Cs(), "CREATE TABLE tblf_bench_event" + create);
        Brix::Testing::ExecuteOn(db.Cs(), "CREATE TABLE tblf_bench_copy" + create);
        Brix::Testing::ExecuteOn(db.Cs(),
                                 "INSERT INTO tblf_bench_event SELECT seq, seq + 7, seq * 3, CONCAT('event "
                                 "label ', seq) FROM seq_1_to_" +
                                     std::to_string(RowCount()));
        mapper = std::make_shared<LogMappers::CUpgradeLogMapper>(db.Pool(), DatabaseType::MySQL, schema);
    }

    CTraceLog traceLog;
    Brix::Testing::CPooledScratchDatabase db;
    std::shared_ptr<LogMappers::CDataSchema> schema;
    std::shared_ptr<LogMappers::CUpgradeLogMapper> mapper;
};

Setting& Shared()
{
    static Setting setting;
    return setting;
}

void BM_BackupAndRestore(benchmark::State& state)
{
    auto& s = Shared();
    const std::int64_t rows = state.range(0);
    s.schema->RegisterReadDataFactory(kLogType, Factory(rows));
    ResetPeakResidentMemory();
    double backupSeconds = 0;
    double restoreSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : state)
    {
        LogMappers::CLogBackuper backup(s.db.Pool(), DatabaseType::MySQL);
        Brix::Common::Database::CStarSchemaComparison comparison;
        comparison.changedLogTypes = {kLogType};
        auto start = Clock::now();
        backup.BackupOldLogs(comparison, 16777216, *s.mapper, s.schema);
        backupSeconds += Seconds(start);

        start = Clock::now();
        auto reader = backup.ReadOldLogs(kLogType, -1, 100000000000);
        std::int64_t restored = 0;
        for (bool last = false; !last;)
        {
            std::vector<Brix::Common::Database::CBackedUpRow> batch;
            last = reader(batch).last;
            restored += static_cast<std::int64_t>(batch.size());
        }
        restoreSeconds += Seconds(start);
        if (restored != rows)
            throw std::runtime_error("the backup gave back " + std::to_string(restored) + " of " +
                                     std::to_string(rows) + " rows");
        backup.DropBackupTable();

        Brix::Testing::ExecuteOn(s.db.Cs(), "TRUNCATE TABLE tblf_bench_copy");
        start = Clock::now();
        Brix::Testing::ExecuteOn(
            s.db.Cs(),
            "INSERT INTO tblf_bench_copy SELECT * FROM tblf_bench_event WHERE CSN<=" + std::to_string(rows));
        rawSeconds += Seconds(start);
    }
    const double total = static_cast<double>(rows * state.iterations());
    state.counters["backup_rows_per_s"] = total / backupSeconds;
    state.counters["restore_rows_per_s"] = total / restoreSeconds;
    state.counters["raw_rows_per_s"] = total / rawSeconds;
    state.counters["vs_raw"] = rawSeconds / (backupSeconds + restoreSeconds);
    state.counters["peak_rss_mb"] = PeakResidentMegabytes();
}
BENCHMARK(BM_BackupAndRestore)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->ArgName("rows")
    ->Apply([](benchmark::internal::Benchmark* b)
            { b->Arg(std::max<std::int64_t>(1, RowCount() / 10))->Arg(RowCount()); });

}  // namespace
