#include "security/common/CacheMonitor.h"

#include <utility>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Authentication::Common
{

namespace TraceLog = Brix::Common::TraceLog;

CCacheMonitor::CCacheMonitor(std::string name, std::int32_t intervalSeconds, Clock clock)
    : m_name(std::move(name)),
      m_intervalMs(static_cast<std::uint32_t>(intervalSeconds) * 1000u),
      m_clock(std::move(clock)),
      m_periodStart(m_clock())
{
}

void CCacheMonitor::RecordHit(std::uint64_t cacheSize)
{
    ++m_hits;
    const auto now = m_clock();
    // A clock set back makes the period negative: no line until it has
    // passed the period's start again by the interval.
    const double elapsedMs =
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_periodStart).count()) /
        1000000.0;
    if (elapsedMs < m_intervalMs)
        return;
    const double hitsPerSecond = m_hits / elapsedMs * 1000.0;
    TraceLog::LoggersModuleState::GetLoggerForScope(TraceLog::LoggerScope::Authentication)
        ->info("{}: cache size: {}, average hit rate per second: {}", m_name, cacheSize, hitsPerSecond);
    m_periodStart = now;
    m_hits = 0;
}

}  // namespace Brix::Authentication::Common
