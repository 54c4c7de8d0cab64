/*
 * Keeps one entry per pair of user and host, with a count and the time of its first attempt, and
 * decides from it whether an attempt may go on. An admitted attempt ends with a sweep of lapsed
 * entries.
 */
#include "security/UserAccessLimiter.h"

#include "kernel/module/SecurityException.h"

namespace Brix::Security::Server
{

namespace
{

std::string BlockedText(const std::string& user, const std::string& host)
{
    return "CUserAccessLimiter::CheckAccess(): User " + user + " from " + host + " was blocked.";
}

}  // namespace

CUserAccessLimiter::CUserAccessLimiter(LoginClockPtr clock) : m_clock(std::move(clock)) {}

void CUserAccessLimiter::CheckAccess(const std::string& user, const std::string& host)
{
    const auto found = m_entries.find(Pair(user, host));
    if (found != m_entries.end())
    {
        Entry& entry = found->second;
        // Attempt 1 stores a count of 1 and attempts 2 to 11 raise it to 11; attempt 12 finds 11,
        // above 10, and has to pass the time check.
        if (entry.count <= kMaxCountedBefore)
        {
            ++entry.count;
        }
        else
        {
            const boost::posix_time::ptime now = m_clock->Now();
            if (now < entry.firstAttempt + kWindow)
                throw CUserBlockedException(BlockedText(user, host));
            entry = Entry{1, now};
        }
        RemoveStaleEntries();
        return;
    }
    if (m_entries.size() > kMaxPairs)
    {
        // The sweep makes room for later new pairs; this attempt is refused even if entries go.
        RemoveStaleEntries();
        throw CUserBlockedException(BlockedText(user, host) + " Too many access requests.");
    }
    m_entries.emplace(Pair(user, host), Entry{1, m_clock->Now()});
    RemoveStaleEntries();
}

void CUserAccessLimiter::ClearAccess(const std::string& user, const std::string& host)
{
    m_entries.erase(Pair(user, host));
}

void CUserAccessLimiter::RemoveStaleEntries()
{
    const boost::posix_time::ptime now = m_clock->Now();
    const boost::posix_time::ptime limit = now.is_special() ? now : now - kWindow;
    std::erase_if(m_entries, [&limit](const auto& item) { return item.second.firstAttempt < limit; });
}

}  // namespace Brix::Security::Server
