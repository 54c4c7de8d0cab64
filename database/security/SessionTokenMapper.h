#pragma once

#include <cstdint>
#include <string>
#include <vector>

class otl_connect;

namespace Brix::Common::DataDefinition::Common
{
class UTCTime;
}

namespace Brix::Common::Services::Authentication
{
class EntityIdentification;
class SessionToken;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The stored session tokens. Operations without a connection work in the
/// transaction that the calling thread runs (they throw "There is no running
/// transaction in current thread" without one); those with a connection work
/// on that connection, inside the caller's transaction work. Nothing here
/// commits or retries. Values are stored and matched as given.
class ISessionTokenMapper
{
public:
    using EntityIdentification = Brix::Common::Services::Authentication::EntityIdentification;
    using SessionToken = Brix::Common::Services::Authentication::SessionToken;
    using UTCTime = Brix::Common::DataDefinition::Common::UTCTime;

    virtual ~ISessionTokenMapper() = default;

    /// Inserts the token, or overwrites the stored one of its uuid; a token
    /// without uuid gets a fresh one (the caller's message is not changed).
    virtual void Store(const SessionToken& token) = 0;
    /// Deletes the token of that value, when there is one.
    virtual void RemoveByValue(const std::string& value) = 0;
    virtual void RemoveByValue(const std::string& value, otl_connect& connection) = 0;
    /// Deletes every token whose expiration date is earlier than `date`.
    virtual void RemoveByExpirationDate(const UTCTime& date) = 0;
    /// True and `token` filled when a token of that value is stored; `token`
    /// is left as it was otherwise.
    virtual bool GetByValue(const std::string& value, SessionToken& token) = 0;
    virtual bool GetByValue(const std::string& value, SessionToken& token, otl_connect& connection) = 0;
    /// Appends the tokens of the entity (same uuid and same type).
    virtual void GetByEntity(const EntityIdentification& entity, std::vector<SessionToken>& tokens) = 0;
    virtual void GetByEntity(const EntityIdentification& entity, std::vector<SessionToken>& tokens,
                             otl_connect& connection) = 0;
    /// Appends at most `count` stored tokens, in no set order.
    virtual void GetFirstTokens(std::int32_t count, std::vector<SessionToken>& tokens) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
