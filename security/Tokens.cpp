/*
 * Issues, finds and expires login tokens held in three maps keyed by token digest. Nearly all
 * operations sweep the maps first, so a later lookup sees only entries that are still valid, and a
 * miss may mean either unknown or just expired. A one-time token leads back to a refresh token:
 * issuing one needs a live refresh token, and consuming it looks that refresh token up again.
 * Token text goes out to the caller at issue, while the map keeps its digest as the key.
 */
#include "security/Tokens.h"

#include "automation/scheduler/TimeConversion.h"
#include "kernel/module/security/User.h"

namespace Brix::Security::Server
{

namespace
{

// Works for the three tables alike because their entry types share the members expiry and user.
template <class Table>
void RemoveOutdated(Table& table, const boost::posix_time::ptime& now)
{
    std::erase_if(table,
                  [&now](const auto& item)
                  {
                      const auto& entry = item.second;
                      // The comparison is strict: an entry that expires at 12:00:30 still counts
                      // at 12:00:30 and goes at the first later reading. An entry without a user
                      // can only leave by its expiry.
                      return entry.expiry < now || (entry.user && entry.user->IsInvalidated());
                  });
}

}  // namespace

CTokens::CTokens(LoginClockPtr clock) : m_clock(std::move(clock)) {}

CTokens::Digest CTokens::GenerateRefreshTokenHash(const std::string& token)
{
    // The full qualification selects the namespace function; an unqualified call would find this
    // member again and recurse without end.
    return Brix::Security::Server::GenerateRefreshTokenHash(token);
}

CTokens::ptime CTokens::After(std::chrono::seconds lifetime) const
{
    const ptime now = Now();
    // An infinite or undefined clock value is handed back as it is, so the lifetime is added to
    // real dates only.
    if (now.is_special())
        return now;
    return now + boost::posix_time::seconds(lifetime.count());
}

void CTokens::RemoveExpiredTokens()
{
    // One clock reading serves all three tables, so they are judged against the same instant.
    const ptime now = Now();
    RemoveOutdated(m_refreshTokens, now);
    RemoveOutdated(m_oneTimeTokens, now);
    RemoveOutdated(m_deviceTokens, now);
}

CTokens::RefreshToken CTokens::FindRefreshToken(const Digest& digest)
{
    RemoveExpiredTokens();
    const auto found = m_refreshTokens.find(digest);
    // Returns a copy, which stays valid after the entry is swept. On a miss the default entry has
    // a null user and an undefined expiry.
    return found == m_refreshTokens.end() ? RefreshToken{} : found->second;
}

void CTokens::PutRefreshToken(const UserPtr& user, const Digest& digest, ptime expiry,
                              const boost::uuids::uuid& session)
{
    RemoveExpiredTokens();
    m_refreshTokens[digest] = RefreshToken{expiry, user, session};
}

std::vector<std::pair<CTokens::Digest, CTokens::UserPtr>> CTokens::FindRefreshTokensOfSession(
    const boost::uuids::uuid& session)
{
    RemoveExpiredTokens();
    std::vector<std::pair<Digest, UserPtr>> found;
    // The map is keyed by digest, not session, so this walks the whole table. The result holds
    // copies, so the caller can erase the tokens it lists.
    for (const auto& [digest, entry] : m_refreshTokens)
    {
        if (entry.session == session)
            found.emplace_back(digest, entry.user);
    }
    return found;
}

void CTokens::EraseRefreshToken(const Digest& digest)
{
    // Erasing an absent digest does nothing.
    m_refreshTokens.erase(digest);
}

CTokens::IssuedRefreshToken CTokens::IssueRefreshToken(const UserPtr& user, std::optional<ptime> limit)
{
    RemoveExpiredTokens();
    IssuedRefreshToken issued;
    issued.expiry = After(kRefreshTokenLifetime);
    issued.text = GenerateTokenText();
    issued.digest = GenerateRefreshTokenHash(issued.text);
    // The lifetime is 864000 seconds, or 10 days: a limit 3 days ahead gives 3 days, one 20 days
    // ahead leaves 10.
    if (limit && *limit < issued.expiry)
        issued.expiry = *limit;
    issued.session = m_sessions();
    m_refreshTokens[issued.digest] = RefreshToken{issued.expiry, user, issued.session};
    return issued;
}

CTokens::IssuedToken CTokens::IssueOneTimeLoginToken(const std::string& refreshToken)
{
    RemoveExpiredTokens();
    const auto session = m_refreshTokens.find(GenerateRefreshTokenHash(refreshToken));
    if (session == m_refreshTokens.end())
        return {};
    IssuedToken issued{After(kOneTimeTokenLifetime), GenerateTokenText()};
    // The refresh token's text is kept in the entry because consumption has to hash it again to
    // find the session.
    m_oneTimeTokens[GenerateRefreshTokenHash(issued.text)] =
        OneTimeToken{issued.expiry, session->second.user, refreshToken};
    return issued;
}

CTokens::ConsumedOneTimeToken CTokens::ConsumeOneTimeLoginToken(const std::string& token)
{
    RemoveExpiredTokens();
    const auto found = m_oneTimeTokens.find(GenerateRefreshTokenHash(token));
    if (found == m_oneTimeTokens.end())
        return {};
    OneTimeToken used = std::move(found->second);
    // Erased before the session lookup, so the token is spent even if its refresh token has since
    // gone. The entry has to be moved out first, as erasing invalidates the iterator.
    m_oneTimeTokens.erase(found);
    const auto session = m_refreshTokens.find(GenerateRefreshTokenHash(used.refreshToken));
    if (session == m_refreshTokens.end())
        return {};
    // The expiry returned is that of the refresh token, not the 30 seconds of the one-time token.
    return {session->second.session, std::move(used.user), session->second.expiry,
            std::move(used.refreshToken)};
}

std::pair<Brix::Common::DataDefinition::Common::UTCTime, std::string> CTokens::IssueDeviceToken(
    const UserPtr& user, std::chrono::seconds lifetime)
{
    RemoveExpiredTokens();
    const ptime expiry = After(lifetime);
    std::string text = GenerateTokenText();
    m_deviceTokens[GenerateRefreshTokenHash(text)] = DeviceToken{expiry, user};
    return {Brix::Scheduler::PtimeToUtcTime(expiry), std::move(text)};
}

CTokens::UserPtr CTokens::FindDeviceToken(const std::string& token)
{
    RemoveExpiredTokens();
    if (token.empty())
        return nullptr;
    const auto found = m_deviceTokens.find(GenerateRefreshTokenHash(token));
    return found == m_deviceTokens.end() ? nullptr : found->second.user;
}

std::string CTokens::ReplaceDeviceToken(const std::string& token)
{
    RemoveExpiredTokens();
    const auto found = m_deviceTokens.find(GenerateRefreshTokenHash(token));
    if (found == m_deviceTokens.end())
        return {};
    // User and expiry move to the new key unchanged, so replacing a token does not prolong it.
    DeviceToken kept = std::move(found->second);
    std::string text = GenerateTokenText();
    m_deviceTokens.erase(found);
    m_deviceTokens[GenerateRefreshTokenHash(text)] = std::move(kept);
    return text;
}

void CTokens::RemoveDeviceTokensOfUser(const std::string& user)
{
    RemoveExpiredTokens();
    std::erase_if(m_deviceTokens,
                  [&user](const auto& item)
                  {
                      const UserPtr& owner = item.second.user;
                      // Either the uuid text or the login name may match; entries without an owner
                      // are left alone.
                      return owner && (owner->GetUuid() == user || owner->GetName() == user);
                  });
}

}  // namespace Brix::Security::Server
