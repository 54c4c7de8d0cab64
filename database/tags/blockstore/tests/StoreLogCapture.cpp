#include "database/tags/blockstore/tests/StoreLogCapture.h"

#include <algorithm>

#include "database/pool/tests/DatabaseTestSupport.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Testing
{

CStoreLogCapture::CStoreLogCapture()
{
    // The database scope's logger has the sink from the start; the tags
    // scope's gets it the first time a capture is made.
    const auto sink = DatabaseLog();
    auto& sinks = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                      Brix::Common::TraceLog::LoggerScope::Tags)
                      ->sinks();
    if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end())
        sinks.push_back(sink);
    sink->Clear();
}

std::vector<std::string> CStoreLogCapture::Lines() const
{
    return DatabaseLog()->Lines();
}

std::vector<std::string> CStoreLogCapture::LinesWith(const std::string& text) const
{
    std::vector<std::string> found;
    for (const std::string& line : Lines())
    {
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

}  // namespace Brix::Testing
