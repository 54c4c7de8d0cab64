#pragma once
// The session cache of one authentication service: the state texts of the
// exchanges it has begun, each with the cache's own copy of what it
// remembered, lapsing one hour after the entry was last stored or read.
// Every lookup that finds its key is reported to a cache monitor named after
// the module and the service.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <Poco/Mutex.h>
#include <Poco/SharedPtr.h>
#include <boost/thread/shared_mutex.hpp>

#include "security/authentication/AccessExpireClockedCache.h"
#include "security/authentication/interfaces/ISessionCache.h"
#include "security/common/Cache.h"
#include "security/common/CacheMonitor.h"

namespace Brix::Authentication::Server
{

template <class TKey, class TValue>
class CSessionCache : public ISessionCache<TKey, TValue>
{
public:
    static constexpr std::chrono::milliseconds kExpiry{3600000};
    static constexpr std::int32_t kMonitorIntervalSeconds = 600;

    /// The monitor is named "<module> @ <service> @ CSessionCache". `clock`
    /// gives the time of both the lapse and the monitor's reports.
    CSessionCache(const std::string& moduleName, const std::string& serviceName,
                  CacheClock clock = &std::chrono::system_clock::now)
        : m_cache(std::make_shared<Common::CCacheMonitor>(MonitorName(moduleName, serviceName),
                                                          kMonitorIntervalSeconds, clock),
                  kExpiry, clock)
    {
    }

    static std::string MonitorName(const std::string& moduleName, const std::string& serviceName)
    {
        return moduleName + " @ " + serviceName + " @ CSessionCache";
    }

    // The check and the store are two steps under the cache's mutex; the
    // store replaces whatever the key holds by then (a lapsed entry, or one
    // that another Add stored in between).
    bool Add(const TKey& key, const TValue& value) override
    {
        std::shared_lock lock(m_lock);
        if (m_cache.has(key))
            return false;
        m_cache.add(key, value);
        return true;
    }

    bool Remove(const TKey& key) override
    {
        std::unique_lock lock(m_lock);
        if (!m_cache.has(key))
            return false;
        m_cache.remove(key);
        return true;
    }

    Poco::SharedPtr<TValue> Get(const TKey& key) override { return m_cache.get(key); }

    void Clear() override { m_cache.clear(); }

    /// The number of entries held, lapsed ones not yet removed included.
    std::size_t HeldEntries() const { return m_cache.HeldEntries(); }

private:
    Common::CCache<CAccessExpireClockedCache, TKey, TValue, Poco::FastMutex, Poco::FastMutex> m_cache;
    boost::shared_mutex m_lock;
};

}  // namespace Brix::Authentication::Server
