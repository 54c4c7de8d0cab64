/*
 * Writes the client's log lines to one process-wide stream, filtered by one process-wide level.
 * Write tests the level first, composes the line without holding the lock and takes the mutex only
 * to hand it to the sink, so lines from several threads do not mix.
 */
#include "security/twofactor/ClientLog.h"

#include <array>
#include <atomic>
#include <ctime>
#include <mutex>
#include <ostream>

namespace zelkorsdk
{
namespace
{
std::atomic<int> g_level{3};
std::atomic<std::ostream*> g_sink{nullptr};
std::mutex g_sinkMutex;

// A value outside the table reads as "none"; a negative one becomes a huge index in the cast and
// ends there too.
const char* LevelName(ClientLogLevel level)
{
    static constexpr std::array<const char*, 8> kNames{"none",  "error",  "warning", "trace",
                                                       "debug", "debug1", "debug2",  "debug3"};
    const auto index = static_cast<size_t>(level);
    return index < kNames.size() ? kNames[index] : "none";
}
}  // namespace

void ClientLog::SetLevel(int level)
{
    g_level = level;
}

int ClientLog::Level()
{
    return g_level;
}

// Waits for a write in progress, so once this returns no thread uses the previous stream and its
// owner may destroy it.
void ClientLog::SetSink(std::ostream* sink)
{
    std::lock_guard lock(g_sinkMutex);
    g_sink = sink;
}

bool ClientLog::Enabled(ClientLogLevel level)
{
    return static_cast<int>(level) <= g_level.load();
}

void ClientLog::Write(ClientLogLevel level, const std::string& message)
{
    if (!Enabled(level))
        return;
    std::array<char, 32> stamp{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp.data(), stamp.size(), "%Y-%m-%dT%H:%M:%S ", &local);
    std::string line = stamp.data();
    line += LevelName(level);
    line += ": ";
    line += message;
    line += '\n';
    std::lock_guard lock(g_sinkMutex);
    if (std::ostream* sink = g_sink.load())
    {
        *sink << line;
        sink->flush();
    }
}
}  // namespace zelkorsdk
