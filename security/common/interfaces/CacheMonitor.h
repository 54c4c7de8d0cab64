#pragma once

#include <cstdint>

namespace Brix::Authentication::Common
{

/// Watches the use of one in-memory cache: the cache reports every lookup
/// that finds its key.
class ICacheMonitor
{
public:
    virtual ~ICacheMonitor() = default;

    /// Counts one hit of the cache, which holds `cacheSize` entries now.
    virtual void RecordHit(std::uint64_t cacheSize) = 0;
};

}  // namespace Brix::Authentication::Common
