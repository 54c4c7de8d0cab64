#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Products::Common::Brix::TraceLog
{

/// The logger that the kernel hands to the updatable-module manager and the
/// configuration-engine module manager. Levels 0 to 5 are trace, debug,
/// information, warning, error and critical.
class ILogger
{
public:
    /// Counters a logger may keep, by name; the kernel's loggers keep none.
    using Counters = std::map<std::string, std::uint64_t>;

    virtual ~ILogger() = default;

    /// Write(text, level, loggerName, false).
    virtual void Write(const std::string& text, int level, const std::string& loggerName) = 0;
    /// Writes "<loggerName>: <text>" (the text alone for an empty name) at
    /// `level`; unless forced, a level below GetLevel() writes nothing.
    virtual void Write(const std::string& text, int level, const std::string& loggerName, bool force) = 0;
    /// The current trace-log level, 0 to 5.
    virtual int GetLevel() const = 0;
    /// Pushes buffered lines out; the kernel's loggers buffer nothing.
    virtual void Flush() = 0;
    virtual Counters GetCounters() const = 0;
};

}  // namespace Products::Common::Brix::TraceLog
