/*
 * Keeps one key/value map per thread and prints it into log lines. Scope objects write their pairs
 * into the map of the thread that builds them and erase those keys when they end, while the flag
 * formatter reads the map of the thread that runs the formatting. No lock is needed because the
 * threads share no map.
 */
#include "infrastructure/logging/ScopedLogContext.h"

namespace Brix::Common::TraceLog
{

namespace
{
LogContext& ThreadContext()
{
    thread_local LogContext context;
    return context;
}
}  // namespace

const LogContext& GetThreadLogContext()
{
    return ThreadContext();
}

CScopedLogContext::CScopedLogContext(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    LogContext& context = ThreadContext();
    for (const auto& [key, value] : pairs)
    {
        // A skipped key is not noted in m_keys either, so the destructor leaves an outer scope's
        // value of that key in place.
        if (value.empty())
        {
            continue;
        }
        context[key] = value;
        m_keys.push_back(key);
    }
}

CScopedLogContext::CScopedLogContext(std::initializer_list<std::pair<std::string, std::string>> pairs)
    : CScopedLogContext(std::vector<std::pair<std::string, std::string>>(pairs))
{
}

CScopedLogContext::CScopedLogContext(const std::string& key, const std::string& value)
    : CScopedLogContext(std::vector<std::pair<std::string, std::string>>{{key, value}})
{
}

CScopedLogContext::~CScopedLogContext()
{
    LogContext& context = ThreadContext();
    for (const std::string& key : m_keys)
    {
        context.erase(key);
    }
}

void CLogContextFlagFormatter::format(const spdlog::details::log_msg&, const std::tm&,
                                      spdlog::memory_buf_t& dest)
{
    bool first = true;
    for (const auto& [key, value] : ThreadContext())
    {
        if (!first)
        {
            dest.push_back(' ');
        }
        first = false;
        dest.append(key.data(), key.data() + key.size());
        dest.push_back(':');
        dest.append(value.data(), value.data() + value.size());
    }
}

std::unique_ptr<spdlog::custom_flag_formatter> CLogContextFlagFormatter::clone() const
{
    // The formatter holds no state, so a new object serves as a copy.
    return std::make_unique<CLogContextFlagFormatter>();
}

std::unique_ptr<spdlog::formatter> MakeTraceLogFormatter(const std::string& pattern)
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n");
    // The flag has to be registered before set_pattern, which compiles the pattern and looks up
    // custom flags as it goes.
    formatter->add_flag<CLogContextFlagFormatter>('&').set_pattern(pattern);
    return formatter;
}

}  // namespace Brix::Common::TraceLog
