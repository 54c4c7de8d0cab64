// Trace-log lines per second through the real trace-log set-up (rotating,
// archiving file sink with the server's line pattern), at information level
// with one formatted argument, as the kernel writes them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "infrastructure/logging/LoggersModuleState.h"

namespace
{

using Brix::Common::TraceLog::LoggersModuleState;

void TraceLogLines(benchmark::State& state)
{
    const auto directory = std::filesystem::temp_directory_path() / "brix-tracelog-bench";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    Brix::Common::TraceLog::TraceLogSettings settings;
    settings.traceLogFile = (directory / "trace.log").string();
    settings.flushIntervalSeconds = 2;
    LoggersModuleState::InitializeLoggers(settings);
    Brix::Common::TraceLog::SetTraceLevel(2);
    auto logger = LoggersModuleState::GetLoggerForScope(Brix::Common::TraceLog::LoggerScope::Common);
    std::int64_t line = 0;
    for (auto _ : state)
    {
        logger->info("Initialized module {} (used {} KB) initialization took {} milliseconds", "CBenchModule",
                     ++line, 3);
    }
    logger->flush();
    state.SetItemsProcessed(state.iterations());
    logger.reset();
    LoggersModuleState::ReinitializeSharedData();
    std::filesystem::remove_all(directory);
}
BENCHMARK(TraceLogLines)->UseRealTime();

}  // namespace
