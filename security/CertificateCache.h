#pragma once
// The cache of peer certificate chains that verified: a peer that reconnects
// with the same chain from a host it was accepted from costs one map lookup
// instead of a chain verification. The verification thread ages, reads and
// fills it while the main thread clears it when trust changes, so every
// access holds the cache's own mutex.

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Brix::Security::Server
{

class CCertificateCache
{
public:
    using Clock = std::function<boost::posix_time::ptime()>;
    /// Verifies a chain for a host and answers the product code; throws when
    /// the chain is not trusted.
    using Verifier = std::function<std::int32_t(const std::string& chain, const std::string& host)>;

    /// Entries older than this are dropped at the next verification.
    static constexpr std::int64_t kMaximumAgeMicroseconds = 14'399'999'999;

    /// The chain's entry: the hosts it has been accepted from and the product
    /// code of the verification that made it.
    struct CertificateCache
    {
        std::set<std::string> hosts;
        std::int32_t product = 0;
    };

    explicit CCertificateCache(Clock clock = DefaultClock());

    /// The product code of `chain` presented from `host`: from the cache when
    /// the chain was accepted from that host before, else from `verify`,
    /// whose success is remembered. The lock is held across the
    /// verification, so a clearing never lands between a verification and
    /// the fill it leads to.
    std::int32_t Verify(const std::string& chain, const std::string& host, const Verifier& verify);
    /// Drops every entry and sets the last clearing to now.
    void Clear();

    std::size_t Size() const;

    static Clock DefaultClock();

private:
    void AgeLocked(const boost::posix_time::ptime& now);

    Clock m_clock;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<CertificateCache>> m_entries;
    boost::posix_time::ptime m_lastClearing;
};

}  // namespace Brix::Security::Server
