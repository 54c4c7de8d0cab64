#pragma once

// The trace log of a benchmark, for code that takes its loggers when it is
// made: started before that code, into a file of the temporary folder.

#include <filesystem>
#include <string>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Bench
{

/// Starts the trace log into the named file of the temporary folder at the
/// level given (2, warnings and worse, unless told).
inline void StartTraceLog(const std::string& fileName, int level = 2)
{
    Brix::Common::TraceLog::TraceLogSettings settings;
    settings.traceLogFile = (std::filesystem::temp_directory_path() / fileName).string();
    Brix::Common::TraceLog::LoggersModuleState::InitializeLoggers(settings);
    Brix::Common::TraceLog::LoggersModuleState::SetLevel(level);
}

}  // namespace Brix::Bench
