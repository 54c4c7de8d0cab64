#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "security/common/interfaces/CacheMonitor.h"

namespace Brix::Authentication::Common
{

/// Counts the hits of one cache and, at most once per interval, logs the
/// cache's size and its average hits per second since the last line. It has
/// no thread: the hit that finds the interval elapsed writes the line. It
/// takes no lock; its caches call it under their own data mutex.
class CCacheMonitor : public ICacheMonitor
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    /// `name` is the first word of every line; the interval is given in
    /// seconds. `clock` gives the wall-clock time (the system clock unless
    /// a test gives its own).
    CCacheMonitor(std::string name, std::int32_t intervalSeconds,
                  Clock clock = &std::chrono::system_clock::now);

    void RecordHit(std::uint64_t cacheSize) override;

private:
    std::string m_name;
    std::uint32_t m_intervalMs;
    Clock m_clock;
    std::chrono::system_clock::time_point m_periodStart;
    std::uint32_t m_hits = 0;
};

}  // namespace Brix::Authentication::Common
