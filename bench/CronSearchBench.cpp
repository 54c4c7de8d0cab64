// Next occurrences of a set of cron expressions: the field-by-field search
// against the minute stepping that the scheduler's tests use as a yardstick,
// over the same expressions and starts. BM_BruteForceStepping runs first and
// records its time per occurrence; BM_CronSearch reports "speedup", the
// stepping's time divided by the search's.
#include <benchmark/benchmark.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "automation/scheduler/CrontabParser.h"
#include "automation/scheduler/CrontabScheduler.h"
#include "automation/scheduler/testing/BruteForceCron.h"

namespace
{

namespace pt = boost::posix_time;

const std::vector<std::string> kExpressions = {
    "0 0 12 * * ?",         "*/15 */10 * * * ?",  "30 5 8-10/2 ? * MON-FRI",
    "0 0 6 1,15 jan,jul ?", "0 0 0 1 1,4,7,10 ?", "0 0 0 ? * SUN 2025-2030",
    "0 30 2 * * ?",         "0 0 0 31 * ?",
};
constexpr int kOccurrences = 10;
double g_steppingNanosPerOccurrence = 0;

pt::ptime Start()
{
    return pt::time_from_string("2026-03-28 23:00:00");
}

double ElapsedNanos(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - since).count();
}

// Times `next` over every expression from the same start; returns the
// nanoseconds per occurrence.
template <class Cron, class Next>
double TimeOccurrences(benchmark::State& state, const std::vector<Cron>& crons, Next next)
{
    double nanos = 0;
    std::int64_t found = 0;
    for (auto _ : state)
    {
        const auto began = std::chrono::steady_clock::now();
        for (const auto& cron : crons)
        {
            auto t = Start();
            for (int i = 0; i < kOccurrences; ++i)
            {
                t = next(cron, t);
                benchmark::DoNotOptimize(t);
                ++found;
            }
        }
        nanos += ElapsedNanos(began);
    }
    state.SetItemsProcessed(found);
    return found > 0 ? nanos / static_cast<double>(found) : 0;
}

void BM_BruteForceStepping(benchmark::State& state)
{
    std::vector<Brix::Testing::CBruteForceCron> crons;
    for (const auto& expression : kExpressions)
    {
        crons.emplace_back(expression);
    }
    const auto until = Start() + pt::hours(24 * 365 * 9);
    g_steppingNanosPerOccurrence = TimeOccurrences(
        state, crons,
        [&](const Brix::Testing::CBruteForceCron& cron, const pt::ptime& t) { return cron.Next(t, until); });
}
BENCHMARK(BM_BruteForceStepping)->Unit(benchmark::kMillisecond);

void BM_CronSearch(benchmark::State& state)
{
    std::vector<Brix::Scheduler::CCrontabScheduler> crons;
    Brix::Scheduler::CCrontabParser parser;
    for (auto expression : kExpressions)
    {
        crons.emplace_back(parser.Parse(expression));
    }
    const double nanos =
        TimeOccurrences(state, crons,
                        [](const Brix::Scheduler::CCrontabScheduler& cron, const pt::ptime& t)
                        { return cron.GetNextOccurrence(t, pt::not_a_date_time); });
    if (g_steppingNanosPerOccurrence > 0 && nanos > 0)
    {
        state.counters["speedup"] = g_steppingNanosPerOccurrence / nanos;
    }
}
BENCHMARK(BM_CronSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
