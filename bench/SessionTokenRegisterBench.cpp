// Presented session tokens resolved by the session token register from its
// cache, against the same look-up as the plain
// usp_authentication_session_token_get_by_value call on the statement stream
// (one statement per look-up in one transaction), on an installed scratch
// database of the test server (BRIX_TEST_ODBC). BRIX_BENCH_TOKENS sets the
// number of stored tokens (default 20,000), all of them loaded by the warm-up.
// The register digests each presented value before its look-up; the plain
// call is handed the stored digest. The third benchmark runs both in each
// iteration and reports "vs_plain", the register's look-ups per second
// divided by the plain call's. Rates are per second of wall-clock time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Services/Authentication/common.pb.h"
#include "Services/Authentication/entity.pb.h"
#include "bench/BenchTraceLog.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/authentication/AuthenticationCollisionHandlingMapper.h"
#include "database/mappers/authentication/SessionTokenDigest.h"
#include "database/mappers/authentication/SessionTokenMapper.h"
#include "database/mappers/authentication/SessionTokenRecord.h"
#include "database/mappers/authentication/SessionTokenRegister.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionManagerOtl.h"
#include "infrastructure/utilities/RandomGenerator.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

constexpr int kLookupsPerIteration = 500;

int Tokens()
{
    const char* value = std::getenv("BRIX_BENCH_TOKENS");
    return value != nullptr ? std::max(1, std::atoi(value)) : 20000;
}

// The stored tokens, the register warmed with all of them, and their values.
struct CSeededTokens
{
    // The pool and the register write to the trace log, which must be set up before them.
    struct CTraceLog
    {
        CTraceLog() { Brix::Bench::StartTraceLog("brix-session-token-bench.log"); }
    };

    CSeededTokens() : db("brixtokenbench")
    {
        otl_connect connection;
        connection.rlogon(db.Cs().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
        {
            CTransaction transaction(db.Pool(), "SessionTokenRegisterBench");
            for (int i = 0; i < Tokens(); ++i)
            {
                values.push_back("presented token " + std::to_string(i));
                CSessionTokenRecord record;
                record.tokenValue = SessionTokenDigest(values.back());
                record.expirationDate = otl_datetime(2099, 1, 1, 0, 0, 0);
                record.entityUuid = Brix::Database::Common::DAL::OdbcOtl::BinaryToUuid(std::string(16, 'a'));
                record.entityType = Brix::Common::Services::Authentication::DEVICE;
                std::string uuid;
                record.Insert(transaction.GetConnection(), DatabaseType::MySQL, uuid);
                digests.push_back(record.tokenValue);
            }
            transaction.Commit();
        }
        manager = std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CTransactionManagerOtl>(
            db.Pool(), Brix::Common::Kernel::DatabaseType::MySqlOdbc);
        tokens = std::make_shared<CSessionTokenRegister>(
            manager, std::make_shared<CSessionTokenMapper>(manager),
            std::make_shared<CAuthenticationCollisionHandlingMapper>(manager),
            Brix::Common::Library::Random::MakeSharedRandomGenerator());
        tokens->InitSessionTokenCache("SessionTokenRegisterBench");
    }

    CTraceLog traceLog;
    Brix::Testing::CPooledScratchDatabase db;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::CTransactionManagerOtl> manager;
    std::shared_ptr<CSessionTokenRegister> tokens;
    std::vector<std::string> values;
    std::vector<std::string> digests;
};

CSeededTokens& Seeded()
{
    static CSeededTokens seeded;
    return seeded;
}

// Look-ups through the register, starting at `first`; the number found valid.
int RegisterLookups(CSeededTokens& seeded, std::size_t first)
{
    int valid = 0;
    Brix::Common::Database::SessionTokenLite token;
    Brix::Common::Services::Authentication::TokenStatus status;
    for (int i = 0; i < kLookupsPerIteration; ++i)
        valid += seeded.tokens->RetrieveSessionToken(seeded.values[(first + i) % seeded.values.size()], token,
                                                     status)
                     ? 1
                     : 0;
    return valid;
}

// The same look-ups as routine calls, each row read whole; the number found.
int PlainLookups(CSeededTokens& seeded, std::size_t first)
{
    CTransaction transaction(seeded.db.Pool(), "SessionTokenRegisterBench");
    const std::string sql = Brix::Database::Common::DAL::OdbcOtl::GetProcedureCallSql(
        DatabaseType::MySQL, "usp_authentication_session_token_get_by_value", ":p1<raw>");
    int found = 0;
    for (int i = 0; i < kLookupsPerIteration; ++i)
    {
        COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, 32768);
        stream << seeded.digests[(first + i) % seeded.digests.size()];
        if (stream.eof())
            continue;
        int id = 0, revoked = 0, type = 0;
        std::string uuid, entity, value;
        otl_datetime issued, expiration;
        stream >> id >> uuid >> issued >> expiration >> revoked >> entity >> type >> value;
        ++found;
    }
    return found;
}

void BM_RetrieveSessionTokenFromCache(benchmark::State& state)
{
    auto& seeded = Seeded();
    std::size_t first = 0;
    for (auto _ : state)
    {
        if (RegisterLookups(seeded, first) != kLookupsPerIteration)
            state.SkipWithError("a stored token was not found");
        first += kLookupsPerIteration;
    }
    state.SetItemsProcessed(state.iterations() * kLookupsPerIteration);
}

void BM_PlainGetByValueCall(benchmark::State& state)
{
    auto& seeded = Seeded();
    std::size_t first = 0;
    for (auto _ : state)
    {
        if (PlainLookups(seeded, first) != kLookupsPerIteration)
            state.SkipWithError("a stored token was not found");
        first += kLookupsPerIteration;
    }
    state.SetItemsProcessed(state.iterations() * kLookupsPerIteration);
}

void BM_RegisterVsPlainCall(benchmark::State& state)
{
    auto& seeded = Seeded();
    double cached = 0;
    double plain = 0;
    std::size_t first = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const int a = RegisterLookups(seeded, first);
        const auto middle = std::chrono::steady_clock::now();
        const int b = PlainLookups(seeded, first);
        const auto end = std::chrono::steady_clock::now();
        if (a != kLookupsPerIteration || b != kLookupsPerIteration)
            state.SkipWithError("a stored token was not found");
        cached += std::chrono::duration<double>(middle - start).count();
        plain += std::chrono::duration<double>(end - middle).count();
        first += kLookupsPerIteration;
    }
    const double lookups = static_cast<double>(state.iterations()) * kLookupsPerIteration;
    state.counters["register_per_s"] = cached > 0 ? lookups / cached : 0;
    state.counters["plain_per_s"] = plain > 0 ? lookups / plain : 0;
    state.counters["vs_plain"] = cached > 0 ? plain / cached : 0;
    state.counters["tokens"] = static_cast<double>(seeded.values.size());
}

BENCHMARK(BM_RetrieveSessionTokenFromCache)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainGetByValueCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RegisterVsPlainCall)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
