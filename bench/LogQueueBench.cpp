// The log intake queue against plain ODBC on the test database
// (BRIX_TEST_ODBC), in an installed scratch database of its own.
// BM_WriteEvents writes BRIX_BENCH_EVENTS events (default 100,000) of about
// 500 bytes through CLogMapper::WriteEvents in calls of 1,000, and the same
// serialised rows through ten-row INSERT statements into a table of the
// same shape, the two in turns of 10,000 events; "vs_raw" is the queue's
// event rate divided by the raw one (the goal is at least 0.8).
// BM_Drain reads the queue back with GetLogItemsFromQueue and
// MarkPersistedLogs against a plain SELECT of the same rows.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataDefinition/Logs/queuelogitem_proto.pb.h"
#include "bench/BenchPool.h"
#include "bench/BenchTraceLog.h"
#include "bench/OdbcCheck.h"
#include "database/installer/DatabaseInstaller.h"
#include "database/logqueue/LogMapper.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/ConnectionPool.h"
#include "database/testing/ScratchDatabase.h"

namespace
{

using Brix::Common::Database::LogEvent;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogMapper;
using Clock = std::chrono::steady_clock;

// Also the number of events serialised into one raw row, so raw row r holds the same events as the
// queue's call r, and WriteBoth turns a row index into an event index by multiplying by it.
constexpr std::size_t kCall = 1000;
constexpr std::size_t kRowsPerInsert = 10;

// Text that is not a number gives 0 from atoi, and the maximum lifts zero and negative values to
// 1, so the event list is not empty: "abc" and "-5" both give one event.
std::size_t EventCount()
{
    const char* value = std::getenv("BRIX_BENCH_EVENTS");
    return value != nullptr ? static_cast<std::size_t>(std::max(1, std::atoi(value))) : 100000;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using Brix::Bench::CheckOdbc;

/// The installed database, the pool and the events, made once per program.
struct Setting
{
    Setting() : database("brixbenchq")
    {
        // The pool writes to the trace log, so the log has to be started before the pool is made.
        Brix::Bench::StartTraceLog("brix-logqueue-bench-trace.log");

        admin.rlogon(database.ConnectionString().c_str());
        Brix::Database::Installer::InstallDatabase(admin, DatabaseType::MySQL);
        // LIKE copies the columns and indexes but no rows, so both sides pay for the same index
        // upkeep. It needs the queue table that the installation has just created.
        admin.direct_exec("CREATE TABLE bench_log_queue_raw LIKE tbl_log_queue");
        admin.commit();

        pool = Brix::Bench::MakeBenchPool(database.ConnectionString());

        for (std::size_t i = 0; i < EventCount(); ++i)
        {
            auto symbols = std::make_shared<Brix::Common::Logs::CSymbolContainer>();
            // The letter runs from a to z and starts again, so event 27 is filled with "b". The
            // 470 bytes leave room for the metadata and framing within the 500 or so per event.
            symbols->AddInt64(1, static_cast<std::int64_t>(i)).AddBlob(2, std::string(470, 'a' + i % 26));
            events.emplace_back(
                std::make_shared<Brix::Common::Logs::CMetadata>(4, static_cast<std::int64_t>(i)), symbols);
        }
    }

    // TRUNCATE starts the auto-increment ids again from the beginning, so a completed offset kept
    // from earlier rows would lie ahead of the new ones; that is why its key goes too. TRUNCATE
    // commits by itself in MySQL, which leaves the final commit for the DELETE.
    void Empty()
    {
        admin.direct_exec("TRUNCATE TABLE tbl_log_queue");
        admin.direct_exec("TRUNCATE TABLE bench_log_queue_raw");
        admin.direct_exec("DELETE FROM tbl_key_value_pairs WHERE pair_key = 'log_queue_completed_offset'");
        admin.commit();
    }

    // Declared first so that it is built before the connection and the pool that need its
    // connection string, and destroyed after them.
    Brix::Testing::CScratchDatabase database;
    otl_connect admin;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
    std::vector<LogEvent> events;
};

// Built on the first call, before that benchmark's timing loop, and then shared by both
// benchmarks. The tables may therefore hold another benchmark's rows, and a benchmark has to call
// Empty before it fills them.
Setting& Shared()
{
    static Setting setting;
    return setting;
}

// One WriteEvents call of the events from `first` on.
double WriteCall(Setting& s, CLogMapper& mapper, std::size_t first, const boost::posix_time::ptime& time)
{
    // The clock starts before the slice is copied, so the copy counts towards the queue's time.
    // The last slice may be short: with 2,500 events, a call from 2,000 on takes 500.
    const auto start = Clock::now();
    const std::vector<LogEvent> call(
        s.events.begin() + static_cast<std::ptrdiff_t>(first),
        s.events.begin() + static_cast<std::ptrdiff_t>(std::min(first + kCall, s.events.size())));
    mapper.WriteEvents(time, call);
    return Seconds(start);
}

// The queue's rows (serialised before any clock starts), inserted ten to a
// statement with plain ODBC calls in one transaction per statement.
class CRawWriter
{
public:
    explicit CRawWriter(Setting& s)
    {
        for (std::size_t first = 0; first < s.events.size(); first += kCall)
        {
            Brix::Common::DataDefinition::Logs::QueueLogItems items;
            for (std::size_t i = first; i < std::min(first + kCall, s.events.size()); ++i)
            {
                auto* item = items.add_logs();
                *item->mutable_log_metadata() = *s.events[i].first->GetProtobuf();
                *item->mutable_log_data() = *s.events[i].second->ToProtobuf();
            }
            m_rows.push_back(items.SerializeAsString());
        }
        m_connect.rlogon(s.database.ConnectionString().c_str());
    }

    std::size_t Rows() const { return m_rows.size(); }

    // Inserts the rows from `first` on, at most ten; returns the seconds taken.
    double Insert(std::size_t first)
    {
        // The raw handle belongs to m_connect, so the statement runs in that connection's
        // transaction and the commit below ends it.
        auto* dbc = static_cast<SQLHDBC>(m_connect.get_hdbc());
        const auto start = Clock::now();
        // The first row must lie below Rows(), or the unsigned subtraction wraps round. With 25
        // rows, a call from 20 on inserts five.
        const std::size_t count = std::min(kRowsPerInsert, m_rows.size() - first);
        std::string sql =
            "INSERT INTO bench_log_queue_raw (log_blob, created_at, cumulative_count, topic) VALUES ";
        for (std::size_t r = 0; r < count; ++r)
            sql += r == 0 ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
        CheckOdbc(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_HANDLE_STMT, stmt,
                  "SQLPrepare");
        // ODBC keeps the bound addresses and reads them only at SQLExecute. Both vectors get their
        // full size here and must not grow afterwards, since a reallocation would leave earlier
        // rows bound to freed memory.
        std::vector<SQLLEN> lengths(count);
        std::vector<SQLBIGINT> counts(count);
        for (std::size_t r = 0; r < count; ++r)
        {
            std::string& blob = m_rows[first + r];
            lengths[r] = static_cast<SQLLEN>(blob.size());
            // The count runs on across calls: the first statement's rows carry 1,000 to 10,000 and
            // the next one starts at 11,000.
            m_cumulative += static_cast<long long>(kCall);
            counts[r] = m_cumulative;
            // Parameter markers are numbered from 1 through the whole statement, four to a row, so
            // the row with r = 2 binds 9 to 12.
            const auto column = static_cast<SQLUSMALLINT>(r * 4);
            SQLBindParameter(stmt, column + 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, blob.size(),
                             0, blob.data(), lengths[r], &lengths[r]);
            // 19 is the length of a timestamp written to whole seconds.
            SQLBindParameter(stmt, column + 2, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19,
                             0, &m_created, 0, nullptr);
            SQLBindParameter(stmt, column + 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &counts[r],
                             0, nullptr);
            SQLBindParameter(stmt, column + 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, m_topic, 0,
                             &m_topicLength);
        }
        CheckOdbc(SQLExecute(stmt), SQL_HANDLE_STMT, stmt, "SQLExecute");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        m_connect.commit();
        return Seconds(start);
    }

private:
    std::vector<std::string> m_rows;
    otl_connect m_connect;
    long long m_cumulative = 0;
    SQL_TIMESTAMP_STRUCT m_created{2026, 12, 17, 10, 0, 0, 0};
    // Ten characters and the terminator, which SQL_NTS relies on to find the end.
    SQLCHAR m_topic[11] = "ivrel_logs";
    SQLLEN m_topicLength = SQL_NTS;
};

struct Timings
{
    double queue = 0;
    double raw = 0;
};

// Both sides in turns of one raw statement's rows (ten calls, 10,000
// events), the side that starts a turn alternating, so that on a shared
// machine both meet the same load.
Timings WriteBoth(Setting& s, CLogMapper& mapper)
{
    // Serialising the rows and connecting happen here, outside both sums.
    CRawWriter raw(s);
    const auto time = boost::posix_time::second_clock::universal_time();
    Timings timings;
    for (std::size_t first = 0, turn = 0; first < raw.Rows(); first += kRowsPerInsert, ++turn)
    {
        // Turn 1 has first = 10 and writes rows 10 to 19, that is events 10,000 to 19,999, the
        // same ones that raw.Insert(10) covers.
        const auto queueTurn = [&]
        {
            for (std::size_t row = first; row < std::min(first + kRowsPerInsert, raw.Rows()); ++row)
                timings.queue += WriteCall(s, mapper, row * kCall, time);
        };
        if (turn % 2 == 0)
        {
            queueTurn();
            timings.raw += raw.Insert(first);
        }
        else
        {
            timings.raw += raw.Insert(first);
            queueTurn();
        }
    }
    return timings;
}

// Events per second of both sides and the queue's share of the raw rate.
void ReportRates(benchmark::State& state, std::size_t events, double queueSeconds, double rawSeconds)
{
    // Both sides handle the same events, so the total cancels out of the ratio: 100,000 events in
    // 2 s and 1.8 s give 50,000 and about 55,556 per second, and a vs_raw of 0.9.
    const double total = static_cast<double>(events * state.iterations());
    state.counters["queue_events_per_s"] = total / queueSeconds;
    state.counters["raw_events_per_s"] = total / rawSeconds;
    state.counters["vs_raw"] = rawSeconds / queueSeconds;
}

void BM_WriteEvents(benchmark::State& state)
{
    auto& s = Shared();
    CLogMapper mapper(s.pool, DatabaseType::MySQL, nullptr);
    double queueSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : state)
    {
        // Emptying and serialising fall within the library's own iteration time but not within the
        // summed seconds, so the counters are the figures to compare.
        s.Empty();
        const Timings timings = WriteBoth(s, mapper);
        queueSeconds += timings.queue;
        rawSeconds += timings.raw;
    }
    ReportRates(state, s.events.size(), queueSeconds, rawSeconds);
}
// Wall time is used because much of the work is waiting for the database server, which this
// process's CPU time would miss.
BENCHMARK(BM_WriteEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opens its own connection on each call, which BM_Drain's clock includes. The blobs are parsed as
// well as fetched, so that the raw side also ends with log items in memory.
long long DrainRaw(Setting& s)
{
    otl_connect connect;
    connect.rlogon(s.database.ConnectionString().c_str());
    auto* dbc = static_cast<SQLHDBC>(connect.get_hdbc());
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    SQLCHAR sql[] = "SELECT queue_id, log_blob FROM bench_log_queue_raw ORDER BY queue_id";
    CheckOdbc(SQLExecDirect(stmt, sql, SQL_NTS), SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    long long items = 0;
    std::string blob;
    while (SQLFetch(stmt) == SQL_SUCCESS)
    {
        SQLBIGINT id = 0;
        SQLGetData(stmt, 1, SQL_C_SBIGINT, &id, 0, nullptr);
        SQLLEN length = 0;
        char probe = 0;
        // A read with a zero-length buffer returns no data but reports the blob's full length, so
        // the buffer can be sized before the second call fetches the bytes.
        SQLGetData(stmt, 2, SQL_C_BINARY, &probe, 0, &length);
        blob.resize(static_cast<std::size_t>(length));
        SQLGetData(stmt, 2, SQL_C_BINARY, blob.data(), length, &length);
        Brix::Common::DataDefinition::Logs::QueueLogItems parsed;
        parsed.ParseFromString(blob);
        items += parsed.logs_size();
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    connect.commit();
    return items;
}

void BM_Drain(benchmark::State& state)
{
    auto& s = Shared();
    CLogMapper mapper(s.pool, DatabaseType::MySQL, nullptr);
    s.Empty();
    // Fills both tables once for all iterations; the write timings are dropped.
    WriteBoth(s, mapper);
    double queueSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : state)
    {
        // The rows stay in place between iterations, so the mark goes back to 0, before the clock
        // starts, for the queue to be read again from its beginning.
        mapper.MarkPersistedLogs(0);
        auto start = Clock::now();
        bool end = false;
        while (!end)
        {
            std::int64_t last = 0, items = 0;
            benchmark::DoNotOptimize(mapper.GetLogItemsFromQueue(last, items, end));
            // Each batch is marked before the next is fetched, so the queue's time covers both
            // reading and moving the mark.
            mapper.MarkPersistedLogs(last);
        }
        queueSeconds += Seconds(start);
        start = Clock::now();
        benchmark::DoNotOptimize(DrainRaw(s));
        rawSeconds += Seconds(start);
    }
    ReportRates(state, s.events.size(), queueSeconds, rawSeconds);
}
BENCHMARK(BM_Drain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
