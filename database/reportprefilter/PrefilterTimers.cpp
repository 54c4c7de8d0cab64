/*
 * Sums processor time, not elapsed wall time, over start and stop pairs, keeping the total, run
 * count and list of durations in step.
 */
#include "database/reportprefilter/PrefilterTimers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CpuTimeAccumulator::Start()
{
    if (running)
        return;
    running = true;
    startClock = std::clock();
}

void CpuTimeAccumulator::Stop()
{
    if (!running)
        return;
    stopClock = std::clock();
    running = false;
    // With CLOCKS_PER_SEC at 1000000, 5000 ticks become 5 ms.
    const double elapsedMs = 1000.0 * static_cast<double>(stopClock - startClock) / CLOCKS_PER_SEC;
    totalMs += elapsedMs;
    ++runs;
    runDurationsMs.push_back(elapsedMs);
}

CPrefilterTimers::~CPrefilterTimers()
{
    for (auto& accumulator : accumulators)
        accumulator.Stop();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
