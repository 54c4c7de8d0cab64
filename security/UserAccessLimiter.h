#pragma once
// Slows down password guessing: counts the attempts of each pair of user
// name and client host in a window of 30 minutes from the pair's first one.
#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "security/LoginClock.h"

namespace Brix::Security::Server
{

/// Eleven attempts of a pair pass in a window, the twelfth is refused; a
/// new pair is refused while more than 100 pairs are tracked. Used only from
/// the module's main processor thread, so it has no lock.
class CUserAccessLimiter
{
public:
    using ITimeProvider = ILoginClock;

    static constexpr std::int32_t kMaxCountedBefore = 10;
    static constexpr std::size_t kMaxPairs = 100;
    static inline const boost::posix_time::time_duration kWindow = boost::posix_time::minutes(30);

    explicit CUserAccessLimiter(LoginClockPtr clock = std::make_shared<CSystemLoginClock>());

    void SetTimeProvider(LoginClockPtr clock) { m_clock = std::move(clock); }

    /// Counts one attempt of the pair; throws CUserBlockedException when the
    /// attempt may not go on (the pair's entry then stays as it was).
    void CheckAccess(const std::string& user, const std::string& host);
    /// Forgets the pair; nothing happens for an unknown pair.
    void ClearAccess(const std::string& user, const std::string& host);

    std::size_t GetTrackedPairs() const { return m_entries.size(); }

private:
    struct Entry
    {
        std::int32_t count = 0;
        boost::posix_time::ptime firstAttempt;
    };
    // The pair is kept as two texts: no user name and host can be joined into
    // another pair's key.
    using Pair = std::pair<std::string, std::string>;

    void RemoveStaleEntries();

    LoginClockPtr m_clock;
    std::map<Pair, Entry> m_entries;
};

}  // namespace Brix::Security::Server
