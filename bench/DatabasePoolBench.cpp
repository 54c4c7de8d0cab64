// Short read-write transactions from many threads through the connection
// pool and the transaction manager, against the same work on plain ODBC
// connections (one thread each), on the test database (BRIX_TEST_ODBC).
// Sizes come from the environment: BRIX_BENCH_THREADS pool threads (64),
// BRIX_BENCH_CONNECTIONS plain connections (24), BRIX_BENCH_SECONDS per run
// (10) and BRIX_BENCH_ROUNDS (1): each round runs the plain work, then the
// pool's, so that a changing machine load falls on both alike. Reports both
// rates in transactions per second, "vs_plain", the pool's rate divided by
// the plain one over all rounds, "vs_plain_median", the median of the rounds'
// ratios, and per transaction on each side the statements the server
// answered and the round trips (statements and prepares); fails when a row
// is lost or a pooled connection did not come back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPool.h"
#include "bench/BenchTraceLog.h"
#include "database/odbc/OtlStream.h"
#include "database/testing/TestDatabase.h"
#include "database/transactions/TransactionManagerOtl.h"

namespace
{

using namespace Brix::Database;

double Parameter(const char* name, double fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atof(value) : fallback;
}

struct Sizes
{
    int poolThreads = static_cast<int>(Parameter("BRIX_BENCH_THREADS", 64));
    int plainConnections = static_cast<int>(Parameter("BRIX_BENCH_CONNECTIONS", 24));
    double seconds = Parameter("BRIX_BENCH_SECONDS", 10);
    int rounds = static_cast<int>(Parameter("BRIX_BENCH_ROUNDS", 1));
};

/// Server-wide counts of what clients asked.
struct ServerCounts
{
    long long statements = 0;
    long long prepares = 0;

    ServerCounts operator-(const ServerCounts& other) const
    {
        return {statements - other.statements, prepares - other.prepares};
    }
    ServerCounts operator+(const ServerCounts& other) const
    {
        return {statements + other.statements, prepares + other.prepares};
    }
};

/// What one timed run committed and how long it took.
struct Run
{
    long long committed = 0;
    long long failures = 0;
    double seconds = 0;
    ServerCounts server;
};

/// Runs `body(thread, sequence)` on `threads` threads until `seconds` passed;
/// a body that returns false failed and is not counted.
template <class Body>
Run Timed(int threads, double seconds, Body body)
{
    std::atomic<long long> done{0};
    std::atomic<long long> failed{0};
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                long long sequence = 0;
                while (std::chrono::steady_clock::now() < end)
                {
                    if (body(t, sequence))
                    {
                        ++sequence;
                        ++done;
                    }
                    else
                        ++failed;
                }
            });
    for (auto& worker : workers)
        worker.join();
    return {
        done, failed, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), {}};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Exec(otl_connect& connect, const std::string& sql)
{
    connect.direct_exec(sql.c_str());
}

long long Count(otl_connect& connect, const char* sql)
{
    otl_nocommit_stream stream(1, sql, connect);
    long long value = 0;
    stream >> value;
    stream.close();
    connect.commit();
    return value;
}

/// One short read-write transaction: read a counter, bump it, add a row.
void Work(otl_connect& connect, int thread, long long sequence)
{
    {
        otl_nocommit_stream read(1, "SELECT n FROM bench_counter WHERE id = :id<int>", connect);
        read << (thread % 16);
        long long n = 0;
        read >> n;
    }
    Exec(connect, "UPDATE bench_counter SET n = n + 1 WHERE id = " + std::to_string(thread % 16));
    Exec(connect, "INSERT INTO bench_rows (thread, seq) VALUES (" + std::to_string(thread) + ", " +
                      std::to_string(sequence) + ")");
}

void Prepare(otl_connect& admin)
{
    Exec(admin, "DROP TABLE IF EXISTS bench_rows, bench_counter");
    Exec(admin, "CREATE TABLE bench_counter (id INT PRIMARY KEY, n BIGINT) ENGINE=InnoDB");
    Exec(admin,
         "CREATE TABLE bench_rows (id BIGINT AUTO_INCREMENT PRIMARY KEY, thread INT, seq BIGINT) "
         "ENGINE=InnoDB");
    for (int i = 0; i < 16; ++i)
        Exec(admin, "INSERT INTO bench_counter VALUES (" + std::to_string(i) + ", 0)");
    admin.commit();
}

/// Statements the server has answered so far and statements it has
/// prepared: together the round trips of its clients (a statement's close is
/// sent without an answer). The bench's own reads are included.
ServerCounts ReadServerCounts(otl_connect& admin)
{
    otl_nocommit_stream stream(2,
                               "SELECT VARIABLE_NAME, VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                               "WHERE VARIABLE_NAME IN ('QUESTIONS', 'COM_STMT_PREPARE')",
                               admin);
    ServerCounts counts;
    while (!stream.eof())
    {
        std::string name;
        std::string value;
        stream >> name >> value;
        (name == "QUESTIONS" ? counts.statements : counts.prepares) = std::stoll(value);
    }
    stream.close();
    admin.commit();
    return counts;
}

/// False, with the error set, when the tables do not hold what was committed.
bool Check(benchmark::State& state, otl_connect& admin, long long committed)
{
    const long long rows = Count(admin, "SELECT COUNT(*) FROM bench_rows");
    const long long bumps = Count(admin, "SELECT SUM(n) FROM bench_counter");
    if (rows == committed && bumps == committed)
        return true;
    state.SkipWithError(("lost work: " + std::to_string(committed) + " committed, " + std::to_string(rows) +
                         " rows, " + std::to_string(bumps) + " counter bumps")
                            .c_str());
    return false;
}

void EnsureLogging()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Brix::Bench::StartTraceLog("brix-pool-bench-trace.log");
}

void BM_PoolAgainstPlainOdbc(benchmark::State& state)
{
    EnsureLogging();
    const Sizes sizes;
    const std::string connection = Brix::Testing::TestConnectionString();
    otl_connect admin;
    admin.rlogon(connection.c_str());
    Prepare(admin);

    std::vector<std::unique_ptr<otl_connect>> plain;
    for (int i = 0; i < sizes.plainConnections; ++i)
    {
        plain.push_back(std::make_unique<otl_connect>());
        plain.back()->rlogon(connection.c_str());
        plain.back()->set_transaction_isolation_level(2);  // SQL_TXN_READ_COMMITTED
    }
    auto plainWork = [&](int t, long long sequence)
    {
        otl_connect& connect = *plain[static_cast<std::size_t>(t)];
        try
        {
            Work(connect, t, sequence);
            connect.commit();
            return true;
        }
        catch (const otl_exception&)
        {
            connect.rollback();
            return false;
        }
    };

    auto pool = Brix::Bench::MakeBenchPool(connection);
    auto manager = std::make_shared<Common::DAL::OdbcOtl::CTransactionManagerOtl>(
        pool, Brix::Common::Kernel::DatabaseType::MySqlOdbc);
    auto poolWork = [&](int t, long long sequence)
    {
        try
        {
            auto transaction = manager->CreateTransaction("");
            transaction->RunWith([&](Brix::Common::Database::ITransaction&)
                                 { Work(*manager->GetCurrentConnection(""), t, sequence); });
            return true;
        }
        catch (const std::exception&)
        {
            return false;
        }
    };

    Run plainTotal;
    Run poolTotal;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        for (int round = 0; round < sizes.rounds; ++round)
        {
            const ServerCounts start = ReadServerCounts(admin);
            Run plainRun = Timed(sizes.plainConnections, sizes.seconds, plainWork);
            const ServerCounts middle = ReadServerCounts(admin);
            Run poolRun = Timed(sizes.poolThreads, sizes.seconds, poolWork);
            plainRun.server = middle - start;
            poolRun.server = ReadServerCounts(admin) - middle;
            ratios.push_back((static_cast<double>(poolRun.committed) / poolRun.seconds) /
                             (static_cast<double>(plainRun.committed) / plainRun.seconds));
            for (auto [total, run] : {std::pair{&plainTotal, plainRun}, std::pair{&poolTotal, poolRun}})
            {
                total->committed += run.committed;
                total->failures += run.failures;
                total->seconds += run.seconds;
                total->server = total->server + run.server;
            }
        }
        state.SetIterationTime(plainTotal.seconds + poolTotal.seconds);
    }
    const double plainRate = static_cast<double>(plainTotal.committed) / plainTotal.seconds;
    const double poolRate = static_cast<double>(poolTotal.committed) / poolTotal.seconds;
    state.counters["plain_tx_per_s"] = plainRate;
    state.counters["pool_tx_per_s"] = poolRate;
    state.counters["vs_plain"] = poolRate / plainRate;
    state.counters["vs_plain_median"] = Median(ratios);
    // Statements the server answered per committed transaction, and round
    // trips (those statements and the prepares): what each side costs,
    // whatever the machine's load.
    for (auto [side, total] : {std::pair{"plain", &plainTotal}, std::pair{"pool", &poolTotal}})
    {
        const auto committed = static_cast<double>(total->committed);
        state.counters[std::string(side) + "_stmts_per_tx"] =
            static_cast<double>(total->server.statements) / committed;
        state.counters[std::string(side) + "_round_trips_per_tx"] =
            static_cast<double>(total->server.statements + total->server.prepares) / committed;
    }
    state.counters["pool_failures"] = static_cast<double>(poolTotal.failures);
    state.counters["pool_connections"] = pool->GetConnectionCount();
    if (Check(state, admin, plainTotal.committed + poolTotal.committed) &&
        pool->GetIdleConnectionCount() != pool->GetConnectionCount())
        state.SkipWithError("a pooled connection did not come back");
    pool->Shutdown();
    for (auto& connect : plain)
        connect->logoff();
    admin.logoff();
}

BENCHMARK(BM_PoolAgainstPlainOdbc)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
