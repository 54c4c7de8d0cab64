#pragma once

// What the database benchmarks share: the row count, the rows' generated
// values, the seconds a step took and the log-on to the test database
// (BRIX_TEST_ODBC).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/uuid/uuid.hpp>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/BenchTraceLog.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/TestDatabase.h"

namespace Brix::Bench
{

/// BRIX_BENCH_ROWS, at least 1; 100,000 when it is not set.
inline int BenchRows()
{
    const char* value = std::getenv("BRIX_BENCH_ROWS");
    return value != nullptr ? std::max(1, std::atoi(value)) : 100000;
}

/// The text of row i, with a character outside ASCII.
inline std::string RowName(int i)
{
    return "row n\xC2\xBA " + std::to_string(i);
}

/// The 16-byte identifier of row i.
inline boost::uuids::uuid RowId(int i)
{
    boost::uuids::uuid u{};
    std::memcpy(u.data, &i, sizeof i);
    u.data[15] = 0x5A;
    return u;
}

/// The seconds since `start` on the steady clock.
inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The seconds `step` takes on the steady clock.
template <typename Step>
double TimeStep(Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return SecondsSince(start);
}

/// The sums of a benchmark that runs two steps through plain statements and
/// then through the store, run by run, and the counters that compare them.
struct TwoStepComparison
{
    double plainFirst = 0;
    double first = 0;
    double plainSecond = 0;
    double second = 0;

    /// Adds one run's times; their total, the run's iteration time.
    double Add(double plainFirstRun, double firstRun, double plainSecondRun, double secondRun)
    {
        plainFirst += plainFirstRun;
        first += firstRun;
        plainSecond += plainSecondRun;
        second += secondRun;
        return plainFirstRun + firstRun + plainSecondRun + secondRun;
    }

    /// The mean milliseconds of each step and path per run ("plain_<step>_ms",
    /// "<step>_ms") and the store's time against the plain one ("<step>_vs_plain").
    void Report(benchmark::State& state, const std::string& firstName, const std::string& secondName) const
    {
        const auto runs = static_cast<double>(state.iterations());
        state.counters["plain_" + firstName + "_ms"] = 1000 * plainFirst / runs;
        state.counters[firstName + "_ms"] = 1000 * first / runs;
        state.counters["plain_" + secondName + "_ms"] = 1000 * plainSecond / runs;
        state.counters[secondName + "_ms"] = 1000 * second / runs;
        state.counters[firstName + "_vs_plain"] = first / plainFirst;
        state.counters[secondName + "_vs_plain"] = second / plainSecond;
    }
};

/// Logs on to the test database; false, with the benchmark skipped, when
/// that fails.
inline bool Connect(benchmark::State& state, otl_connect& db)
{
    try
    {
        db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0);
        return true;
    }
    catch (const std::exception& e)
    {
        state.SkipWithError(e.what());
        return false;
    }
}

}  // namespace Brix::Bench
