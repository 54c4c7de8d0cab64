#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Processor time of one kind of work of the report pre-filter, summed over
/// its runs.
struct CpuTimeAccumulator
{
    bool running = false;
    std::clock_t startClock = 0;
    std::clock_t stopClock = 0;
    double totalMs = 0;
    std::int32_t runs = 0;
    std::vector<double> runDurationsMs;

    /// Starts a run; a running accumulator is left as it is.
    void Start();
    /// Ends the running run and adds its processor milliseconds; does
    /// nothing when none runs.
    void Stop();
};

/// The timing record of the report pre-filter. A default-constructed record
/// is a valid empty one; destroying it stops every accumulator that still
/// runs.
struct CPrefilterTimers
{
    static constexpr std::size_t kAccumulatorCount = 7;
    /// The accumulator of the statements that make the pre-filter's tables.
    static constexpr std::size_t kTableStatements = 0;

    CPrefilterTimers() = default;
    ~CPrefilterTimers();
    CPrefilterTimers(const CPrefilterTimers&) = default;
    CPrefilterTimers& operator=(const CPrefilterTimers&) = default;

    std::array<CpuTimeAccumulator, kAccumulatorCount> accumulators;
    /// The statement texts the pre-filter executed, in order.
    std::vector<std::string> statements;
    /// Further remarks of the run, in order.
    std::vector<std::string> remarks;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
