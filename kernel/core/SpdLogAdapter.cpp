/*
 * Filters trace text and passes it to one shared spdlog logger. A line meets two gates: the
 * process-wide trace level, which a forced write skips, and the logger's own level, which holds
 * for forced lines too.
 */
#include "kernel/core/SpdLogAdapter.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Products::Common::Brix::TraceLog
{

SpdLogAdapter::SpdLogAdapter(std::shared_ptr<spdlog::logger> logger) : m_logger(std::move(logger))
{
    if (!m_logger)
    {
        throw std::invalid_argument("SpdLogAdapter: Null logger.");
    }
}

void SpdLogAdapter::Write(const std::string& text, int level, const std::string& loggerName)
{
    Write(text, level, loggerName, false);
}

void SpdLogAdapter::Write(const std::string& text, int level, const std::string& loggerName, bool force)
{
    // The native modules pass their own numbers; anything outside the six
    // levels is written at the nearest one rather than lost.
    level =
        std::clamp(level, static_cast<int>(spdlog::level::trace), static_cast<int>(spdlog::level::critical));
    // With a trace level of 3, an unforced line of level 2 stops here and one of level 3 goes on.
    if (!force && level < GetLevel())
    {
        return;
    }
    const auto spdLevel = static_cast<spdlog::level::level_enum>(level);
    if (!m_logger->should_log(spdLevel))
    {
        return;
    }
    std::string_view body(text);
    // Only one newline is cut, so a text ending in two keeps the first.
    if (!body.empty() && body.back() == '\n')
    {
        body.remove_suffix(1);
    }
    if (loggerName.empty())
    {
        // The text is passed as an argument, not as the format string, so braces in it are written
        // unchanged.
        m_logger->log(spdLevel, "{}", body);
    }
    else
    {
        m_logger->log(spdLevel, "{}: {}", loggerName, body);
    }
}

int SpdLogAdapter::GetLevel() const
{
    return ::Brix::Common::TraceLog::GetTraceLevel();
}

}  // namespace Products::Common::Brix::TraceLog
