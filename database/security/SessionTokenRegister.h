#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "database/mappers/types/Mapper.h"
#include "database/security/Storage.h"

namespace Brix::Common::Services::Authentication
{
class EntityIdentification;
class SessionToken;
enum TokenStatus : int;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Common::Database
{

/// What the register keeps in memory of one session token.
struct SessionTokenLite
{
    /// The expiration date as microseconds since 1970-01-01 00:00:00 UTC.
    static constexpr std::int64_t kNotADate = std::numeric_limits<std::int64_t>::min();

    /// kNotADate when the token has none; such a token counts as expired.
    std::int64_t expirationDate = kNotADate;
    bool revoked = false;
    /// The EntityType of the token's entity.
    std::int32_t entityType = 0;
    /// The entity's uuid as its 16 stored bytes.
    std::string entityUuid;
};

/// The session tokens of authenticated devices and users: issued after an
/// authentication, presented with later requests and turned back into the
/// entity. Tokens are kept as SHA-256 digests of their values, in the database
/// and in a memory cache that answers most look-ups; only the token that
/// IssueSessionToken hands out carries the value itself. Any thread may call
/// the operations once InitSessionTokenCache has run; before, they throw
/// "CSessionTokenRegister: session token cache is not initialized".
class ISessionTokenRegister : public IMapper, public IStorage
{
public:
    using EntityIdentification = Brix::Common::Services::Authentication::EntityIdentification;
    using SessionToken = Brix::Common::Services::Authentication::SessionToken;
    using TokenStatus = Brix::Common::Services::Authentication::TokenStatus;

    /// Issues and stores a new token for the entity into `token`. A device
    /// also gets the collision token stored for it before (`oldCollisionToken`
    /// stays as passed when it has none) and a new one. A device whose valid
    /// token was issued within the last 60 seconds gets
    /// CSessionTokenInUseException and nothing changes.
    virtual void IssueSessionToken(const EntityIdentification& entity, SessionToken& token,
                                   std::string& oldCollisionToken, std::string& newCollisionToken) = 0;
    /// Resolves a presented token value. True with TOKEN_VALID when a token of
    /// that value exists and has not expired; false with TOKEN_EXPIRED or
    /// TOKEN_INVALID otherwise. Revocation is the caller's to judge: a revoked
    /// token that has not expired comes back valid with `revoked` set.
    virtual bool RetrieveSessionToken(const std::string& value, SessionTokenLite& token,
                                      TokenStatus& status) = 0;
    /// Creates the token cache, its monitor named after `name`, and fills it
    /// from the stored tokens. Runs before any other operation.
    virtual void InitSessionTokenCache(const std::string& name) = 0;
    /// Deletes every stored token of the entity and drops them from the cache.
    virtual void RemoveEntitySessionTokens(const EntityIdentification& entity) = 0;
};

}  // namespace Brix::Common::Database
