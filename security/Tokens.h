#pragma once
// The security module's in-memory login tokens: refresh tokens (console
// sessions, also stored in the database), one-time login tokens and
// remembered-device tokens. Every table is keyed by the SHA-256 digest of the
// token text, so no table can be searched with a token text in the clear.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "infrastructure/utilities/crypto/Tokens.h"
#include "security/LoginClock.h"

namespace Brix::Common::Security
{
class IUser;
}

namespace Brix::Security::Server
{

/// Used only from the module's main processor thread, so it has no lock.
/// Every operation but `EraseRefreshToken` first drops expired entries and
/// entries of users who are no longer authorised.
class CTokens
{
public:
    using ITimeProvider = ILoginClock;
    using UserPtr = std::shared_ptr<Brix::Common::Security::IUser>;
    using Digest = TokenDigest;
    using ptime = boost::posix_time::ptime;

    struct RefreshToken
    {
        ptime expiry{boost::posix_time::not_a_date_time};
        UserPtr user;
        boost::uuids::uuid session{};
    };

    struct IssuedRefreshToken
    {
        boost::uuids::uuid session{};
        Digest digest{};
        ptime expiry;
        std::string text;
    };

    struct IssuedToken
    {
        ptime expiry{boost::posix_time::neg_infin};
        std::string text;
    };

    /// The session a one-time login token stands for; no user and an empty
    /// text when there is none.
    struct ConsumedOneTimeToken
    {
        boost::uuids::uuid session{};
        UserPtr user;
        ptime expiry{boost::posix_time::neg_infin};
        std::string refreshToken;
    };

    static constexpr std::chrono::seconds kRefreshTokenLifetime{864000};
    static constexpr std::chrono::seconds kOneTimeTokenLifetime{30};

    explicit CTokens(LoginClockPtr clock = std::make_shared<CSystemLoginClock>());

    void SetTimeProvider(LoginClockPtr clock) { m_clock = std::move(clock); }
    ptime Now() const { return m_clock->Now(); }

    /// The SHA-256 digest of a token text, the key of every table.
    static Digest GenerateRefreshTokenHash(const std::string& token);

    void RemoveExpiredTokens();

    /// The entry under the digest, or an entry without a user.
    RefreshToken FindRefreshToken(const Digest& digest);
    /// Writes the entry, replacing one with the same digest; the expiry is
    /// kept as given, even when it has passed.
    void PutRefreshToken(const UserPtr& user, const Digest& digest, ptime expiry,
                         const boost::uuids::uuid& session);
    /// Every refresh token of the session, in digest order.
    std::vector<std::pair<Digest, UserPtr>> FindRefreshTokensOfSession(const boost::uuids::uuid& session);
    void EraseRefreshToken(const Digest& digest);
    /// A new refresh token of a new session; its expiry is cut to `limit`
    /// when one is given and earlier.
    IssuedRefreshToken IssueRefreshToken(const UserPtr& user, std::optional<ptime> limit = std::nullopt);

    /// A 30-second one-time token for the session of the refresh token; an
    /// empty text and minus infinity when that session is unknown.
    IssuedToken IssueOneTimeLoginToken(const std::string& refreshToken);
    /// Uses the one-time token up, whatever follows.
    ConsumedOneTimeToken ConsumeOneTimeLoginToken(const std::string& token);

    /// A new device token; its expiry is returned as UTC time.
    std::pair<Brix::Common::DataDefinition::Common::UTCTime, std::string> IssueDeviceToken(
        const UserPtr& user, std::chrono::seconds lifetime);
    /// The device token's user, or none.
    UserPtr FindDeviceToken(const std::string& token);
    /// A new text for the device token with the old one's expiry and user;
    /// empty for an unknown token, which then changes nothing.
    std::string ReplaceDeviceToken(const std::string& token);
    /// Forgets every device token of the user given by uuid text or login
    /// name.
    void RemoveDeviceTokensOfUser(const std::string& user);

private:
    struct OneTimeToken
    {
        ptime expiry;
        UserPtr user;
        // Handed back to the log-in that uses the one-time token up.
        std::string refreshToken;
    };
    struct DeviceToken
    {
        ptime expiry;
        UserPtr user;
    };

    ptime After(std::chrono::seconds lifetime) const;

    std::map<Digest, RefreshToken> m_refreshTokens;
    std::map<Digest, OneTimeToken> m_oneTimeTokens;
    std::map<Digest, DeviceToken> m_deviceTokens;
    LoginClockPtr m_clock;
    boost::uuids::random_generator m_sessions;
};

}  // namespace Brix::Security::Server
