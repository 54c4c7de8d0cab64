#pragma once
// Times log-ins against the bare key derivation of the stored password
// record's parameters, for the log-in benchmarks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "infrastructure/utilities/crypto/Pbkdf2.h"

namespace Brix::Bench
{

/// Per iteration one `logIn()` (a false result fails the run with
/// `failure`), then one PBKDF2-SHA-256 derivation of `password`; reports
/// "logins_per_s", "derivations_per_s" and their ratio "vs_bare".
template <class LogIn>
void LogInAgainstDerivation(benchmark::State& state, const std::string& password, LogIn logIn,
                            const char* failure)
{
    using Brix::Common::Library::CPasswordHashRecord;
    const auto seconds = [](std::chrono::steady_clock::duration duration)
    { return std::chrono::duration<double>(duration).count(); };
    const std::string salt = Brix::Common::Library::GenerateRandomBytes(CPasswordHashRecord::kSaltLength);
    double logIns = 0;
    double derivations = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!logIn())
            state.SkipWithError(failure);
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(::Pbkdf2Sha256(password, salt, CPasswordHashRecord::kCurrentIterations, 32));
        const auto end = std::chrono::steady_clock::now();
        logIns += seconds(middle - start);
        derivations += seconds(end - middle);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["logins_per_s"] = n / logIns;
    state.counters["derivations_per_s"] = n / derivations;
    state.counters["vs_bare"] = derivations / logIns;
}

}  // namespace Brix::Bench
