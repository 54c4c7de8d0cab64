#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <Poco/Delegate.h>
#include <Poco/Mutex.h>

#include "security/common/CacheMonitor.h"
#include "security/common/interfaces/CacheMonitor.h"

namespace Brix::Authentication::Common
{

/// A cache of the authentication side: a POCO cache class (the access-expire
/// cache or the access-expire LRU cache) with an optional usage monitor. All
/// reading, adding, removing and clearing is the base cache's, with its
/// events and mutexes; the monitor, when there is one, is told of every
/// lookup that finds its key together with the cache's number of entries.
template <template <class, class, class, class> class TCache, class TKey, class TValue,
          class TMutex = Poco::FastMutex, class TEventMutex = Poco::FastMutex>
class CCache : public TCache<TKey, TValue, TMutex, TEventMutex>
{
public:
    using Base = TCache<TKey, TValue, TMutex, TEventMutex>;

    /// The interval of the monitor that a named cache makes for itself.
    static constexpr std::int32_t kMonitorIntervalSeconds = 600;

    /// A cache without monitor; the arguments are the base cache's (capacity
    /// and expiry in milliseconds for the LRU form, the expiry for the other).
    template <class... TArgs>
    requires std::constructible_from<Base, TArgs&&...>
    explicit CCache(TArgs&&... args) : Base(std::forward<TArgs>(args)...) {}

    /// A cache with a monitor of that name, reporting every 600 seconds.
    template <class... TArgs>
    requires std::constructible_from<Base, TArgs&&...> CCache(const std::string& name, TArgs&&... args)
        : CCache(std::make_shared<CCacheMonitor>(name, kMonitorIntervalSeconds), std::forward<TArgs>(args)...)
    {
    }

    /// A cache reporting to the given monitor (none when it is empty).
    template <class... TArgs>
    requires std::constructible_from<Base, TArgs&&...> CCache(std::shared_ptr<ICacheMonitor> monitor,
                                                              TArgs&&... args)
        : Base(std::forward<TArgs>(args)...), m_monitor(std::move(monitor))
    {
        if (m_monitor)
            this->Get += Poco::delegate(this, &CCache::ReportLookup);
    }

    ~CCache() override
    {
        if (m_monitor)
            this->Get -= Poco::delegate(this, &CCache::ReportLookup);
    }

    CCache(const CCache&) = delete;
    CCache& operator=(const CCache&) = delete;

private:
    // Runs inside the base cache's lookup, which holds the data mutex: the
    // size is read from the data directly, since size() would take that
    // mutex again.
    void ReportLookup(const void*, const TKey&) { m_monitor->RecordHit(this->_data.size()); }

    std::shared_ptr<ICacheMonitor> m_monitor;
};

}  // namespace Brix::Authentication::Common
