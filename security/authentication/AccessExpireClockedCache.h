#pragma once
// POCO's access-expire cache with the time taken from a clock that the owner
// gives: an entry lapses once the expiry has passed since it was stored or
// last read, exactly as with Poco::AccessExpireCache, but tests can move the
// time instead of waiting for it.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include <Poco/AbstractCache.h>
#include <Poco/AbstractStrategy.h>
#include <Poco/EventArgs.h>
#include <Poco/KeyValueArgs.h>
#include <Poco/ValidArgs.h>

namespace Brix::Authentication::Server
{

using CacheClock = std::function<std::chrono::system_clock::time_point()>;

/// The access-expire strategy over `clock`. The cache calls every handler
/// under its own mutex, so the strategy takes no lock.
template <class TKey, class TValue>
class CAccessExpireClockedStrategy : public Poco::AbstractStrategy<TKey, TValue>
{
public:
    using TimePoint = std::chrono::system_clock::time_point;

    CAccessExpireClockedStrategy(std::chrono::milliseconds expiry, CacheClock clock)
        : m_expiry(expiry), m_clock(std::move(clock))
    {
        if (m_expiry <= std::chrono::milliseconds::zero())
            throw std::invalid_argument("The expiry of a cache must be positive.");
    }

    void onAdd(const void*, const Poco::KeyValueArgs<TKey, TValue>& args) override
    {
        const auto stamp = m_stamps.insert({m_clock(), args.key()});
        auto [it, inserted] = m_keys.insert({args.key(), stamp});
        if (!inserted)
        {
            m_stamps.erase(it->second);
            it->second = stamp;
        }
    }

    void onRemove(const void*, const TKey& key) override
    {
        const auto it = m_keys.find(key);
        if (it == m_keys.end())
            return;
        m_stamps.erase(it->second);
        m_keys.erase(it);
    }

    // A read renews the stamp of an entry that has not lapsed; a lapsed one
    // keeps its old stamp so that the cache's validity check removes it.
    void onGet(const void*, const TKey& key) override
    {
        const auto it = m_keys.find(key);
        if (it == m_keys.end())
            return;
        const auto now = m_clock();
        if (Lapsed(it->second->first, now))
            return;
        m_stamps.erase(it->second);
        it->second = m_stamps.insert({now, key});
    }

    void onClear(const void*, const Poco::EventArgs&) override
    {
        m_keys.clear();
        m_stamps.clear();
    }

    void onIsValid(const void*, Poco::ValidArgs<TKey>& args) override
    {
        const auto it = m_keys.find(args.key());
        if (it == m_keys.end() || Lapsed(it->second->first, m_clock()))
            args.invalidate();
    }

    // Names the lapsed entries, oldest first; the cache removes them.
    void onReplace(const void*, std::set<TKey>& lapsed) override
    {
        const auto now = m_clock();
        for (auto it = m_stamps.begin(); it != m_stamps.end() && Lapsed(it->first, now); ++it)
            lapsed.insert(it->second);
    }

private:
    using Stamps = std::multimap<TimePoint, TKey>;

    bool Lapsed(TimePoint stamp, TimePoint now) const { return now - stamp >= m_expiry; }

    std::chrono::milliseconds m_expiry;
    CacheClock m_clock;
    std::map<TKey, typename Stamps::iterator> m_keys;
    Stamps m_stamps;
};

/// Drop-in for Poco::AccessExpireCache (same template parameters, same
/// events) whose time comes from `clock`.
template <class TKey, class TValue, class TMutex, class TEventMutex>
class CAccessExpireClockedCache
    : public Poco::AbstractCache<TKey, TValue, CAccessExpireClockedStrategy<TKey, TValue>, TMutex,
                                 TEventMutex>
{
public:
    CAccessExpireClockedCache(std::chrono::milliseconds expiry, CacheClock clock)
        : Poco::AbstractCache<TKey, TValue, CAccessExpireClockedStrategy<TKey, TValue>, TMutex, TEventMutex>(
              CAccessExpireClockedStrategy<TKey, TValue>(expiry, std::move(clock)))
    {
    }

    /// The number of entries held, lapsed ones not yet removed included
    /// (size() removes the lapsed ones first).
    std::size_t HeldEntries() const
    {
        typename TMutex::ScopedLock lock(this->_mutex);
        return this->_data.size();
    }

    CAccessExpireClockedCache(const CAccessExpireClockedCache&) = delete;
    CAccessExpireClockedCache& operator=(const CAccessExpireClockedCache&) = delete;
};

}  // namespace Brix::Authentication::Server
