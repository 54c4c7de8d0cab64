// Cost of the generated log readers over the plain statement stream: the rows
// of the spam top-senders status log (seven data columns and the key frame)
// read through the read-data select of the data schema, which fills a log row
// with a symbol container per row, and the same SELECT text read column by
// column into local values on a stream opened as the schema opens it. On the
// test database (BRIX_TEST_ODBC); BRIX_BENCH_LOG_ROWS sets the row count
// (default 100,000). The third benchmark runs both in each iteration and
// reports "vs_plain", the reader's time divided by the plain stream's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTraceLog.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/DataSchemaGenerated.h"
#include "database/logmappers/LogReaderBuilder.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/queryobjects/StreamBinder.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/transactions/Transaction.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

constexpr std::int32_t kLogType = 114;
constexpr std::int32_t kSource = 1;

std::int64_t Rows()
{
    const char* value = std::getenv("BRIX_BENCH_LOG_ROWS");
    return value != nullptr ? std::max(1, std::atoi(value)) : 100000;
}

// A scratch database with the log type's table, created by the star-schema
// code, holding Rows() rows of one source with a key frame.
struct CSeededLog
{
    // The pool writes to the trace log, which must be set up before it.
    struct CTraceLog
    {
        CTraceLog() { Brix::Bench::StartTraceLog("brix-logreaders-bench.log"); }
    };

    CSeededLog() : db("brixlogbench"), schema(DatabaseType::MySQL)
    {
        CStarSchema(DatabaseType::MySQL, db.Pool(), GetStarSchemaDocument())
            .CreateTables({"tblf_spam_topsenders_status"}, false);
        Brix::Testing::ExecuteOn(
            db.Cs(),
            "CREATE TABLE tbl_log_kf_per_source (SourceUuid_id INT NOT NULL, logtype INT NOT "
            "NULL, keyframe_no BIGINT NOT NULL, PRIMARY KEY (SourceUuid_id, logtype))");
        Brix::Testing::ExecuteOn(db.Cs(), "INSERT INTO tbl_log_kf_per_source VALUES (" +
                                              std::to_string(kSource) + ", " + std::to_string(kLogType) +
                                              ", 42)");
        Brix::Testing::ExecuteOn(db.Cs(), "CREATE TABLE digits (d INT NOT NULL)");
        Brix::Testing::ExecuteOn(db.Cs(),
                                 "INSERT INTO digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)");
        Brix::Testing::ExecuteOn(
            db.Cs(),
            "INSERT INTO tblf_spam_topsenders_status (CSN, sequence_no, SourceUuid_id, is_history, Count, "
            "DeltaAction, Occurred, Sender, Severity, SourceUuid) SELECT n, n, " +
                std::to_string(kSource) +
                ", 0, n * 7, 1, TIMESTAMP('2024-01-01 00:00:00') + INTERVAL n SECOND, CONCAT('sender', n, "
                "'@example.test'), n % 5, UNHEX(LPAD(HEX(n), 32, '0')) FROM (SELECT a.d + 10 * b.d + 100 * "
                "c.d + "
                "1000 * e.d + 10000 * f.d + 100000 * g.d + 1 AS n FROM digits a, digits b, digits c, digits "
                "e, "
                "digits f, digits g) s WHERE n <= " +
                std::to_string(Rows()));
        CDataSchemaGenerated::LoadGenerated(schema);
    }

    CTraceLog traceLog;
    Brix::Testing::CPooledScratchDatabase db;
    CDataSchema schema;
};

CSeededLog& Seeded()
{
    static CSeededLog seeded;
    return seeded;
}

// Every row through the reader; returns a checksum of what was read.
long long ReaderPass(CSeededLog& log)
{
    CTransaction transaction(log.db.Pool(), "LogReaderBench");
    std::vector<LogRow> rows;
    rows.reserve(static_cast<std::size_t>(Rows()));
    auto [select, stream] = log.schema.GetReadSelectObject(transaction, kLogType, 0, Rows(), rows);
    while (!stream->eof())
        select->ReadRow(*stream);
    long long checksum = 0;
    for (const auto& row : rows)
        checksum += row.primaryKey + row.keyframeNo + row.symbols->GetInt64(2082) +
                    static_cast<long long>(row.symbols->GetString(2081).size());
    return checksum;
}

// The same statement read into local values, with the stream settings and
// bindings of the data schema.
long long PlainPass(CSeededLog& log)
{
    CTransaction transaction(log.db.Pool(), "LogReaderBench");
    const std::string sql =
        CLogReaderBuilder::Build(*FindLogReader(kLogType), kReadData, CSelectObjectSerializable::RowCreator())
            ->GetSql(DatabaseType::MySQL);
    COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, 32768);
    std::int32_t logType = kLogType;
    std::int64_t from = 0;
    std::int64_t count = Rows();
    Brix::Database::Common::DAL::OdbcOtl::QueryObjects::CStreamBinder<COtlNocommitLobStream> binder(sql);
    binder.Bind(":logtype", &logType).Bind(":p1", &from).Bind(":p2", &count);
    binder.Serialize(stream);
    long long checksum = 0;
    long long sequence = 0;
    long long keyFrame = 0;
    otl_value<long long> senderCount;
    long long csn = 0;
    otl_value<long long> delta;
    otl_value<otl_datetime> occurred;
    otl_value<std::string> sender;
    otl_value<long long> severity;
    otl_value<std::string> source;
    while (!stream.eof())
    {
        stream >> sequence >> keyFrame >> senderCount >> csn >> delta >> occurred >> sender >> severity >>
            source;
        checksum += csn + keyFrame + senderCount.v + static_cast<long long>(sender.v.size());
    }
    return checksum;
}

void BM_LogReaderRead(benchmark::State& state)
{
    auto& log = Seeded();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReaderPass(log));
    state.SetItemsProcessed(state.iterations() * Rows());
}

void BM_PlainStreamRead(benchmark::State& state)
{
    auto& log = Seeded();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainPass(log));
    state.SetItemsProcessed(state.iterations() * Rows());
}

void BM_LogReaderVsPlainStream(benchmark::State& state)
{
    auto& log = Seeded();
    double reader = 0;
    double plain = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const long long a = ReaderPass(log);
        const auto middle = std::chrono::steady_clock::now();
        const long long b = PlainPass(log);
        const auto end = std::chrono::steady_clock::now();
        if (a != b)
            state.SkipWithError("the reader and the plain stream read different rows");
        reader += std::chrono::duration<double>(middle - start).count();
        plain += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["vs_plain"] = plain > 0 ? reader / plain : 0;
    state.counters["rows"] = static_cast<double>(Rows());
}

BENCHMARK(BM_LogReaderRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainStreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogReaderVsPlainStream)->Unit(benchmark::kMillisecond);

}  // namespace
