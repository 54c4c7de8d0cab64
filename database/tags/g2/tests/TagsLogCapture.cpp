/*
 * Routes the tags logger into the sink shared by the database tests and searches the collected
 * lines. Captures share that one sink, so constructing another clears what an earlier one had
 * gathered.
 */
#include "database/tags/g2/tests/TagsLogCapture.h"

#include <algorithm>

#include "database/pool/tests/DatabaseTestSupport.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Testing
{

CTagsLogCapture::CTagsLogCapture()
{
    const auto sink = DatabaseLog();
    auto logger = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Tags);
    auto& sinks = logger->sinks();
    // The sink stays attached afterwards; adding it again would record each line twice.
    if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end())
        sinks.push_back(sink);
    // The table's write logs at trace level.
    logger->set_level(spdlog::level::trace);
    // Logger and sink filter separately, so both need the trace level.
    sink->set_level(spdlog::level::trace);
    sink->Clear();
}

std::vector<std::string> CTagsLogCapture::LinesWith(const std::string& text) const
{
    std::vector<std::string> found;
    for (const std::string& line : DatabaseLog()->Lines())
    {
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

}  // namespace Brix::Testing
