// Short read-write transactions from 64 threads through the connection pool
// and the transaction manager, against the same work on 24 plain ODBC
// connections (one per thread), on the test database (BRIX_TEST_ODBC), for
// a bounded time each. Reports transactions per second; checks that no row
// is lost and that every pooled connection came back.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "database/connection/OtlConnectionCreator.h"
#include "database/connection/OtlConnectionResource.h"
#include "database/odbc/OtlStream.h"
#include "database/pool/AcquisitionStrategy.h"
#include "database/pool/ConnectionPool.h"
#include "database/pool/ConnectionPoolMapper.h"
#include "database/transactions/TransactionManagerOtl.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace
{

using namespace Brix::Database;

std::string ConnectionString()
{
    const char* value = std::getenv("BRIX_TEST_ODBC");
    if (value == nullptr || *value == '\0')
        throw std::runtime_error("BRIX_TEST_ODBC is not set: start the test database first");
    return value;
}

double Seconds()
{
    const char* value = std::getenv("BRIX_BENCH_SECONDS");
    return value != nullptr ? std::atof(value) : 5.0;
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

void Check(benchmark::State& state, otl_connect& admin, long long committed)
{
    const long long rows = Count(admin, "SELECT COUNT(*) FROM bench_rows");
    const long long bumps = Count(admin, "SELECT SUM(n) FROM bench_counter");
    if (rows != committed || bumps != committed)
        state.SkipWithError(("lost work: " + std::to_string(committed) + " committed, " +
                             std::to_string(rows) + " rows, " + std::to_string(bumps) + " counter bumps")
                                .c_str());
}

void EnsureLogging()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Brix::Common::TraceLog::TraceLogSettings settings;
    settings.traceLogFile = (std::filesystem::temp_directory_path() / "brix-pool-bench-trace.log").string();
    Brix::Common::TraceLog::LoggersModuleState::InitializeLoggers(settings);
    Brix::Common::TraceLog::LoggersModuleState::SetLevel(2);
}

void BM_PoolTransactions64Threads(benchmark::State& state)
{
    EnsureLogging();
    const std::string connection = ConnectionString();
    otl_connect admin;
    admin.rlogon(connection.c_str());
    Prepare(admin);
    auto creator = std::make_shared<Common::DAL::OdbcOtl::COtlConnectionCreator>(connection, 3, 120);
    creator->SetConnectionPrototype(std::make_shared<Common::DAL::OdbcOtl::COtlConnectionResource>());
    auto mapper = std::make_shared<DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper>();
    auto configuration = std::make_shared<Database::CConnectionPoolConfiguration>(
        mapper->CreateAcquisitionStrategy(), creator, true, 300, 120, 600, mapper);
    auto pool = std::make_shared<Database::CConnectionPool>(configuration, nullptr);
    auto manager = std::make_shared<Common::DAL::OdbcOtl::CTransactionManagerOtl>(
        pool, Brix::Common::Kernel::DatabaseType::MySqlOdbc);
    long long committed = 0;
    std::atomic<long long> failures{0};
    for (auto _ : state)
    {
        std::atomic<long long> done{0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds());
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < 64; ++t)
            threads.emplace_back(
                [&, t]
                {
                    long long sequence = 0;
                    while (std::chrono::steady_clock::now() < end)
                    {
                        try
                        {
                            auto transaction = manager->CreateTransaction("");
                            transaction->RunWith([&](Brix::Common::Database::ITransaction&)
                                                 { Work(*manager->GetCurrentConnection(""), t, sequence); });
                            ++sequence;
                            ++done;
                        }
                        catch (const std::exception&)
                        {
                            ++failures;
                        }
                    }
                });
        for (auto& thread : threads)
            thread.join();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        committed += done;
        state.SetIterationTime(elapsed);
        state.counters["tx_per_s"] = static_cast<double>(done) / elapsed;
    }
    Check(state, admin, committed);
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["pool_connections"] = pool->GetConnectionCount();
    if (pool->GetIdleConnectionCount() != pool->GetConnectionCount())
        state.SkipWithError("a pooled connection did not come back");
    pool->Shutdown();
    admin.logoff();
}

void BM_RawOdbcTransactions24Connections(benchmark::State& state)
{
    const std::string connection = ConnectionString();
    otl_connect admin;
    admin.rlogon(connection.c_str());
    Prepare(admin);
    std::vector<std::unique_ptr<otl_connect>> connections;
    for (int i = 0; i < 24; ++i)
    {
        connections.push_back(std::make_unique<otl_connect>());
        connections.back()->rlogon(connection.c_str());
        connections.back()->set_transaction_isolation_level(2);  // SQL_TXN_READ_COMMITTED
    }
    long long committed = 0;
    for (auto _ : state)
    {
        std::atomic<long long> done{0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds());
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < 24; ++t)
            threads.emplace_back(
                [&, t]
                {
                    otl_connect& connect = *connections[t];
                    long long sequence = 0;
                    while (std::chrono::steady_clock::now() < end)
                    {
                        try
                        {
                            Work(connect, t, sequence);
                            connect.commit();
                            ++sequence;
                            ++done;
                        }
                        catch (const otl_exception&)
                        {
                            connect.rollback();
                        }
                    }
                });
        for (auto& thread : threads)
            thread.join();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        committed += done;
        state.SetIterationTime(elapsed);
        state.counters["tx_per_s"] = static_cast<double>(done) / elapsed;
    }
    Check(state, admin, committed);
    for (auto& connect : connections)
        connect->logoff();
    admin.logoff();
}

BENCHMARK(BM_PoolTransactions64Threads)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RawOdbcTransactions24Connections)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
