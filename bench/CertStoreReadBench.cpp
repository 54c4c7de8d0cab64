// The certificate store's read of every stored authority through the
// certificate store read mapper (GetCertificates: its own unit of work, the
// change-log guards of the type, the load-all call, the DER copies) against
// the plain usp_certification_authorities_load_all call on the statement
// stream (one call in one transaction, every row read whole), on an installed
// scratch database of the test server (BRIX_TEST_ODBC). BRIX_BENCH_AUTHORITIES
// sets the number of stored authorities (default 2,000), each with a DER
// encoding of 1 KiB. The third benchmark runs both in each iteration and
// reports "vs_plain", the mapper's reads per second divided by the plain
// call's. Rates are per second of wall-clock time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTraceLog.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/certificates/CertStoreReadMapper.h"
#include "database/mappers/certificates/CertificationAuthority.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionWork.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CCertificationAuthority;
using Brix::Database::Common::DAL::OdbcOtl::Server::CCertStoreReadMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper;

int Authorities()
{
    const char* value = std::getenv("BRIX_BENCH_AUTHORITIES");
    return value != nullptr ? std::max(1, std::atoi(value)) : 2000;
}

// The stored authorities and the mapper that reads them.
struct CSeededAuthorities
{
    // The pool writes to the trace log, which must be set up before it.
    struct CTraceLog
    {
        CTraceLog() { Brix::Bench::StartTraceLog("brix-certread-bench.log"); }
    };

    CSeededAuthorities() : db("brixcertreadbench")
    {
        otl_connect connection;
        connection.rlogon(db.Cs().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "CertStoreReadBench", &changes, nullptr);
        for (int i = 0; i < Authorities(); ++i)
        {
            CCertificationAuthority authority;
            authority.subject = "CN=Bench Authority " + std::to_string(i);
            authority.comment = "bench";
            authority.validFrom.set_year(2024);
            authority.validFrom.set_month(1);
            authority.validFrom.set_day(1);
            authority.validTo = authority.validFrom;
            authority.validTo.set_year(2034);
            authority.pfxBlob = std::string(2048, static_cast<char>(i));
            authority.derBlob = std::string(1024, static_cast<char>(i + 1));
            authority.Store(work, "", -1);
        }
        work.Commit();
        mapper = std::make_shared<CCertStoreReadMapper>(DatabaseType::MySQL, db.Pool(), &changes);
    }

    CTraceLog traceLog;
    Brix::Testing::CPooledScratchDatabase db;
    CStaticObjectChangesMapper changes;
    std::shared_ptr<CCertStoreReadMapper> mapper;
};

CSeededAuthorities& Seeded()
{
    static CSeededAuthorities seeded;
    return seeded;
}

// Every authority through the mapper; the number read.
std::size_t MapperRead(CSeededAuthorities& seeded)
{
    std::vector<std::vector<std::uint8_t>> certificates;
    seeded.mapper->GetCertificates(certificates);
    return certificates.size();
}

// Every authority through the plain load-all call; the number read.
std::size_t PlainRead(CSeededAuthorities& seeded)
{
    CTransaction transaction(seeded.db.Pool(), "CertStoreReadBench");
    const std::string sql = CCertificationAuthority::kLoadAllCall.Sql(DatabaseType::MySQL);
    COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, 32768);
    std::size_t read = 0;
    while (!stream.eof())
    {
        int id = 0, removed = 0;
        boost::uuids::uuid uuid{};
        std::string subject, comment, pfx, der;
        otl_datetime from, to;
        stream >> id >> uuid >> subject >> comment >> from >> to >> removed >> pfx >> der;
        ++read;
    }
    transaction.Commit();
    return read;
}

void Check(benchmark::State& state, std::size_t read)
{
    if (read != static_cast<std::size_t>(Authorities()))
        state.SkipWithError("a stored authority was not read");
}

void BM_GetCertificates(benchmark::State& state)
{
    auto& seeded = Seeded();
    for (auto _ : state)
        Check(state, MapperRead(seeded));
    state.SetItemsProcessed(state.iterations() * Authorities());
}

void BM_PlainLoadAllCall(benchmark::State& state)
{
    auto& seeded = Seeded();
    for (auto _ : state)
        Check(state, PlainRead(seeded));
    state.SetItemsProcessed(state.iterations() * Authorities());
}

void BM_MapperVsPlainCall(benchmark::State& state)
{
    auto& seeded = Seeded();
    double mapper = 0;
    double plain = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Check(state, MapperRead(seeded));
        const auto middle = std::chrono::steady_clock::now();
        Check(state, PlainRead(seeded));
        const auto end = std::chrono::steady_clock::now();
        mapper += std::chrono::duration<double>(middle - start).count();
        plain += std::chrono::duration<double>(end - middle).count();
    }
    const double reads = static_cast<double>(state.iterations());
    state.counters["mapper_per_s"] = mapper > 0 ? reads / mapper : 0;
    state.counters["plain_per_s"] = plain > 0 ? reads / plain : 0;
    state.counters["vs_plain"] = mapper > 0 ? plain / mapper : 0;
    state.counters["authorities"] = Authorities();
}

BENCHMARK(BM_GetCertificates)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoadAllCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapperVsPlainCall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
