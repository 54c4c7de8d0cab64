#pragma once

#include <Poco/AccessExpireLRUCache.h>

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "database/mappers/StaticObjectChangeListener.h"
#include "database/security/SessionTokenRegister.h"
#include "security/common/Cache.h"

namespace Brix::Common::Database
{
class ITransactionManager;
}

namespace Brix::Common::Library::Random
{
class IRandomGenerator;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

class IAuthenticationCollisionHandlingMapper;
class ISessionTokenMapper;

/// What the session token register runs with; the defaults are the server's.
struct SessionTokenRegisterSettings
{
    /// The current UTC time.
    using Clock = std::function<boost::posix_time::ptime()>;

    /// Tokens the cache holds before it drops the least recently used.
    std::size_t cacheCapacity = 500000;
    /// An entry expires this long after its last access.
    std::int64_t cacheExpiryMilliseconds = 86400000;
    /// Tokens the warm-up of InitSessionTokenCache loads at most.
    std::int32_t warmUpCount = 500000;
    /// Empty: the system clock in UTC.
    Clock clock;
    /// The source of a token's random extra lifetime; empty: the operating
    /// system's random device.
    std::function<std::uint32_t()> lifetimeDraw;
};

/// The session token register (mapper type 43). Every token is kept in the
/// session tokens table as the SHA-256 digest of its value, and a memory
/// cache keyed by that digest answers the look-ups of presented tokens; a
/// miss goes to the database and caches what it finds. The cache changes only
/// with what the database keeps: stores and removals touch it in the finish
/// callbacks of their transactions, and only when those were not rolled back.
/// Devices also get a collision token per session. Removing a computer
/// withdraws its device's tokens and collision token.
///
/// Each operation runs in a transaction of the transaction manager, nested
/// in the calling thread's running one when there is one; the transaction
/// repeats its body after a deadlock, at most eleven attempts in all. The
/// cache takes its own lock for single look-ups, additions and removals, never
/// across database work. Token values and collision tokens are never logged.
class CSessionTokenRegister : public Brix::Common::Database::ISessionTokenRegister,
                              public IStaticObjectChangeListener
{
public:
    using SessionTokenLite = Brix::Common::Database::SessionTokenLite;
    using TokenCache =
        Brix::Authentication::Common::CCache<Poco::AccessExpireLRUCache, std::string, SessionTokenLite,
                                             Poco::FastMutex, Poco::FastMutex>;
    using Clock = SessionTokenRegisterSettings::Clock;
    using Settings = SessionTokenRegisterSettings;

    CSessionTokenRegister(std::shared_ptr<Brix::Common::Database::ITransactionManager> transactionManager,
                          std::shared_ptr<ISessionTokenMapper> tokenMapper,
                          std::shared_ptr<IAuthenticationCollisionHandlingMapper> collisionMapper,
                          std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> randomGenerator,
                          Settings settings = {});
    ~CSessionTokenRegister() override;

    std::int32_t GetMapperType() override;
    void IssueSessionToken(const EntityIdentification& entity, SessionToken& token,
                           std::string& oldCollisionToken, std::string& newCollisionToken) override;
    bool RetrieveSessionToken(const std::string& value, SessionTokenLite& token,
                              TokenStatus& status) override;
    void InitSessionTokenCache(const std::string& name) override;
    void RemoveEntitySessionTokens(const EntityIdentification& entity) override;

    /// Withdraws the tokens and the collision token of a computer marked
    /// removed (operation 3) or deleted (10), on the connection of the
    /// change's work, dropping them from the cache at once; every other change
    /// is ignored. Works without a cache too, so that a computer can be
    /// removed before the authentication side has started.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;

    /// A new token for the entity, not yet stored: a value of 16 to 32 random
    /// bytes whose digest no stored token has, issued now and expiring 120 to
    /// 168 hours later. It carries the value in the clear. Runs inside the
    /// calling thread's transaction.
    SessionToken GenerateSessionToken(const EntityIdentification& entity);

    /// The cached summary of a token.
    static SessionTokenLite ToLite(const SessionToken& token);

private:
    std::shared_ptr<TokenCache> Cache();
    std::shared_ptr<TokenCache> CacheIfAny();
    /// The clock's time to the whole second.
    boost::posix_time::ptime Now() const;
    /// True and `token` filled with the entity's first stored token that has
    /// not expired.
    bool IsSessionTokenInUse(const EntityIdentification& entity, SessionToken& token);
    /// Stores the token as it is (its value already the digest) and caches it
    /// once its transaction has finished without roll back.
    void StoreSessionToken(const SessionToken& token);
    void RemoveTokens(const EntityIdentification& entity, const std::shared_ptr<TokenCache>& cache);

    std::shared_ptr<Brix::Common::Database::ITransactionManager> m_transactionManager;
    std::shared_ptr<ISessionTokenMapper> m_tokenMapper;
    std::shared_ptr<IAuthenticationCollisionHandlingMapper> m_collisionMapper;
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> m_randomGenerator;
    Settings m_settings;
    std::mutex m_cacheMutex;
    std::shared_ptr<TokenCache> m_cache;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
