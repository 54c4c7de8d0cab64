#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/pattern_formatter.h>

namespace Brix::Common::TraceLog
{

/// The calling thread's log context: key/value pairs printed in the "%&"
/// field of every trace-log line that the thread writes.
using LogContext = std::map<std::string, std::string>;

/// The calling thread's context (read-only view).
const LogContext& GetThreadLogContext();

/// Puts pairs into the calling thread's log context for the lifetime of the
/// object; pairs with an empty value are skipped. The destructor removes every
/// key it put, whatever its value is then (an outer value of the same key is
/// not restored). Must be destroyed on the thread that made it.
class CScopedLogContext
{
public:
    explicit CScopedLogContext(const std::vector<std::pair<std::string, std::string>>& pairs);
    CScopedLogContext(std::initializer_list<std::pair<std::string, std::string>> pairs);
    CScopedLogContext(const std::string& key, const std::string& value);
    ~CScopedLogContext();

    CScopedLogContext(const CScopedLogContext&) = delete;
    CScopedLogContext& operator=(const CScopedLogContext&) = delete;

private:
    std::vector<std::string> m_keys;
};

/// The "%&" pattern flag: writes the thread's context as "key:value" pairs
/// separated by one blank, in key order; nothing when the context is empty.
class CLogContextFlagFormatter : public spdlog::custom_flag_formatter
{
public:
    void format(const spdlog::details::log_msg& msg, const std::tm& time,
                spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;
};

/// The trace-log line pattern.
inline constexpr const char* kTraceLogPattern = "%Y-%m-%d %T %l: %n [Thread %t]: [%&] %v";

/// A formatter for `kTraceLogPattern` (or another pattern) that knows "%&",
/// ending every line with "\n".
std::unique_ptr<spdlog::formatter> MakeTraceLogFormatter(const std::string& pattern = kTraceLogPattern);

}  // namespace Brix::Common::TraceLog
