/*
 * Remembers the result for a certificate chain together with the hosts it was checked for, and
 * runs the supplied verifier only for a pair it does not hold. Entries do not age singly: the
 * whole cache is emptied once its period has passed. AgeLocked relies on its caller holding the
 * mutex.
 */
#include "security/CertificateCache.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace Brix::Security::Server
{

CCertificateCache::CCertificateCache(Clock clock) : m_clock(std::move(clock)) {}

CCertificateCache::Clock CCertificateCache::DefaultClock()
{
    return [] { return boost::posix_time::microsec_clock::universal_time(); };
}

void CCertificateCache::AgeLocked(const boost::posix_time::ptime& now)
{
    // An unset time counts as expired, so the first Verify starts the period.
    if (m_lastClearing.is_not_a_date_time() ||
        (now - m_lastClearing).total_microseconds() > kMaximumAgeMicroseconds)
    {
        m_entries.clear();
        m_lastClearing = now;
    }
}

std::int32_t CCertificateCache::Verify(const std::string& chain, const std::string& host,
                                       const Verifier& verify)
{
    std::lock_guard lock(m_mutex);
    AgeLocked(m_clock());
    const auto found = m_entries.find(chain);
    if (found != m_entries.end() && found->second->hosts.count(host) != 0)
        return found->second->product;
    // Runs under the lock, one check at a time; if it throws, nothing is stored.
    const std::int32_t product = verify(chain, host);
    auto& entry = m_entries[chain];
    if (!entry)
    {
        entry = std::make_shared<CertificateCache>();
        entry->product = product;
    }
    entry->hosts.insert(host);
    return product;
}

void CCertificateCache::Clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_lastClearing = m_clock();
}

std::size_t CCertificateCache::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

}  // namespace Brix::Security::Server
