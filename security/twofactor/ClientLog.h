#pragma once
// The two-factor client's own line log: a process-wide level (initially 3,
// "trace") and a process-wide sink (initially none, so lines are dropped). A
// line is composed only when its level is not above the process-wide one.
#include <iosfwd>
#include <string>

namespace zelkorsdk
{
enum class ClientLogLevel : int
{
    None = 0,
    Error = 1,
    Warning = 2,
    Trace = 3,
    Debug = 4,
    Debug1 = 5,
    Debug2 = 6,
    Debug3 = 7
};

class ClientLog
{
public:
    static void SetLevel(int level);
    static int Level();
    /// The stream lines go to; null drops them. Not owned.
    static void SetSink(std::ostream* sink);
    /// Whether a line of `level` would be composed.
    static bool Enabled(ClientLogLevel level);
    /// "YYYY-MM-DDTHH:MM:SS <level>: <message>" and a line break, in local time.
    static void Write(ClientLogLevel level, const std::string& message);
};

inline void LogError(const std::string& message)
{
    ClientLog::Write(ClientLogLevel::Error, message);
}
inline void LogTrace(const std::string& message)
{
    ClientLog::Write(ClientLogLevel::Trace, message);
}
}  // namespace zelkorsdk
