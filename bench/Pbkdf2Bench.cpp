// PBKDF2-HMAC-SHA-256 over the certificate library's hash objects: the cost
// of one password check with the record's current parameters (310000
// iterations, 32-byte key, 64-byte salt), and the scaling with the count.
#include <benchmark/benchmark.h>

#include <string>

#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "infrastructure/utilities/crypto/Pbkdf2.h"

namespace
{

void BM_Pbkdf2Sha256(benchmark::State& state)
{
    const std::string salt(64, 's');
    const auto iterations = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Pbkdf2Sha256("correct horse battery staple", salt, iterations, 32));
    state.counters["iterations_per_s"] =
        benchmark::Counter(static_cast<double>(iterations) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pbkdf2Sha256)->Arg(1)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_VerifyCurrentRecord(benchmark::State& state)
{
    Brix::Common::Library::CPasswordHashRecord record("", "");
    record.SetPassword("correct horse battery staple");
    for (auto _ : state)
        benchmark::DoNotOptimize(record.Verify("correct horse battery staple"));
}
BENCHMARK(BM_VerifyCurrentRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
