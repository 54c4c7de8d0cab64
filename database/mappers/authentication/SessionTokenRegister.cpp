/*
 * Issues, checks and withdraws session tokens, keeping the database and a memory cache in step.
 * Issuing clears or checks the entity's old tokens, generates a new one, stores a copy that
 * carries the digest and hands the clear value to the caller. Checking hashes the presented value,
 * asks the cache, then the database, and finally compares the expiration date with the clock.
 * InitSessionTokenCache has to run before tokens are issued, checked or removed by entity, as
 * these throw without a cache; RegisterChange does not need it. Transaction bodies may run more
 * than once, so they reset their results at the start.
 */
#include "database/mappers/authentication/SessionTokenRegister.h"

#include <spdlog/spdlog.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <optional>
#include <vector>

#include "Services/Authentication/common.pb.h"
#include "Services/Authentication/session_token.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/interfaces/Transaction.h"
#include "database/mappers/authentication/SessionTokenDigest.h"
#include "database/mappers/authentication/SessionTokenLifetime.h"
#include "database/security/AuthenticationCollisionHandlingMapper.h"
#include "database/security/SessionTokenInUseException.h"
#include "database/security/SessionTokenMapper.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "security/common/CacheMonitor.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using Brix::Common::Database::ITransaction;
using Brix::Common::DataDefinition::Common::UTCTime;

constexpr std::int32_t kComputerType = 11;
constexpr std::int32_t kMarkedRemoved = 3;
constexpr std::int32_t kDeleted = 10;
constexpr std::int32_t kCollisionTokenLength = 16;
constexpr std::int32_t kCacheMonitorIntervalSeconds = 600;
// The least age in seconds a device's unexpired token must exceed before it can be replaced.
constexpr long kReissueSeconds = 60;

// The zero point of the cached expiration times, which are kept as microseconds since this moment.
const boost::posix_time::ptime kEpoch(boost::gregorian::date(1970, 1, 1));

// Takes the message's fields down to the second; ToUtcTimeMessage is the reverse and drops any
// fraction of a second.
boost::posix_time::ptime ToPtime(const UTCTime& time)
{
    return boost::posix_time::ptime(boost::gregorian::date(time.year(), time.month(), time.day()),
                                    boost::posix_time::hours(time.hour()) +
                                        boost::posix_time::minutes(time.minute()) +
                                        boost::posix_time::seconds(time.second()));
}

UTCTime ToUtcTimeMessage(const boost::posix_time::ptime& time)
{
    UTCTime result;
    const auto date = time.date();
    const auto day = time.time_of_day();
    result.set_year(date.year());
    result.set_month(date.month());
    result.set_day(date.day());
    result.set_hour(static_cast<std::int32_t>(day.hours()));
    result.set_minute(static_cast<std::int32_t>(day.minutes()));
    result.set_second(static_cast<std::int32_t>(day.seconds()));
    return result;
}

// For example, 1970-01-02 00:00:00 gives 86400000000. Both sides of the expiry check in
// RetrieveSessionToken go through this function, so they share one scale.
std::int64_t Microseconds(const boost::posix_time::ptime& time)
{
    return (time - kEpoch).total_microseconds();
}

}  // namespace

CSessionTokenRegister::CSessionTokenRegister(
    std::shared_ptr<Brix::Common::Database::ITransactionManager> transactionManager,
    std::shared_ptr<ISessionTokenMapper> tokenMapper,
    std::shared_ptr<IAuthenticationCollisionHandlingMapper> collisionMapper,
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> randomGenerator, Settings settings)
    : m_transactionManager(std::move(transactionManager)),
      m_tokenMapper(std::move(tokenMapper)),
      m_collisionMapper(std::move(collisionMapper)),
      m_randomGenerator(std::move(randomGenerator)),
      m_settings(std::move(settings))
{
    // Empty settings are replaced here once, so later code can call the clock and the draw without
    // testing them.
    if (!m_settings.clock)
        m_settings.clock = [] { return boost::posix_time::microsec_clock::universal_time(); };
    if (!m_settings.lifetimeDraw)
        m_settings.lifetimeDraw = &DrawFromRandomDevice;
}

CSessionTokenRegister::~CSessionTokenRegister() = default;

std::int32_t CSessionTokenRegister::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::SessionTokenRegister);
}

// Copies the pointer under the lock. The caller's copy keeps that cache alive even if
// InitSessionTokenCache puts another in its place meanwhile.
std::shared_ptr<CSessionTokenRegister::TokenCache> CSessionTokenRegister::CacheIfAny()
{
    std::lock_guard lock(m_cacheMutex);
    return m_cache;
}

std::shared_ptr<CSessionTokenRegister::TokenCache> CSessionTokenRegister::Cache()
{
    auto cache = CacheIfAny();
    if (!cache)
        throw std::runtime_error("CSessionTokenRegister: session token cache is not initialized");
    return cache;
}

boost::posix_time::ptime CSessionTokenRegister::Now() const
{
    const auto now = m_settings.clock();
    // Messages hold whole seconds, so the clock is cut to match: 10:15:30.9 becomes 10:15:30.
    // Comparisons with stored times then work on equal precision.
    return boost::posix_time::ptime(now.date(),
                                    boost::posix_time::seconds(now.time_of_day().total_seconds()));
}

CSessionTokenRegister::SessionTokenLite CSessionTokenRegister::ToLite(const SessionToken& token)
{
    SessionTokenLite lite;
    // Without an expiration date the summary keeps its default value for that field.
    if (token.has_expiration_date())
        lite.expirationDate = Microseconds(ToPtime(token.expiration_date()));
    lite.revoked = token.is_revoked();
    lite.entityType = static_cast<std::int32_t>(token.entity_id().type());
    // The entity's uuid is cached in binary form, not as the text the message carries.
    lite.entityUuid = UuidToBinary(token.entity_id().uuid().uuid());
    return lite;
}

void CSessionTokenRegister::InitSessionTokenCache(const std::string& name)
{
    auto monitor = std::make_shared<Brix::Authentication::Common::CCacheMonitor>(
        name + " @ AuthenticationAgentService @ SessionTokenCache", kCacheMonitorIntervalSeconds);
    auto cache = std::make_shared<TokenCache>(
        std::move(monitor), m_settings.cacheCapacity,
        static_cast<Poco::Timestamp::TimeDiff>(m_settings.cacheExpiryMilliseconds));
    {
        // The new cache is published before the warm-up, so tokens can already be issued and
        // checked while the rows are loading. The lock covers only the exchange of the pointer.
        std::lock_guard lock(m_cacheMutex);
        m_cache = cache;
    }
    std::size_t loaded = 0;
    m_transactionManager->CreateTransaction("")->RunWith(
        [&](ITransaction&)
        {
            std::vector<SessionToken> tokens;
            m_tokenMapper->GetFirstTokens(m_settings.warmUpCount, tokens);
            // The stored value is already the digest, which is the key RetrieveSessionToken looks
            // up. A repeated attempt adds the same keys again.
            for (const auto& token : tokens)
                cache->add(token.token_value(), ToLite(token));
            loaded = tokens.size();
        });
    Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Authentication)
        ->info("CSessionTokenRegister::InitSessionTokenCache: {} session tokens loaded", loaded);
}

bool CSessionTokenRegister::IsSessionTokenInUse(const EntityIdentification& entity, SessionToken& token)
{
    bool inUse = false;
    m_transactionManager->CreateTransaction("")->RunWith(
        [&](ITransaction&)
        {
            // A repeated attempt must not keep the answer of the one before it.
            inUse = false;
            std::vector<SessionToken> tokens;
            m_tokenMapper->GetByEntity(entity, tokens);
            const auto now = Now();
            for (const auto& stored : tokens)
            {
                // A token whose expiration equals the current second still counts as in use.
                // RetrieveSessionToken draws the line at the same place, so both agree on when a
                // token ends.
                if (!(ToPtime(stored.expiration_date()) < now))
                {
                    token = stored;
                    inUse = true;
                    break;
                }
            }
        });
    return inUse;
}

CSessionTokenRegister::SessionToken CSessionTokenRegister::GenerateSessionToken(
    const EntityIdentification& entity)
{
    SessionToken token;
    std::string value;
    do
    {
        // Values are drawn until one is found whose digest has no row. The look-up must use the
        // digest because the table holds no clear values; the scratch token only receives a hit
        // that is then discarded.
        value = m_randomGenerator->GenerateRandomData();
        SessionToken scratch;
        if (!m_tokenMapper->GetByValue(SessionTokenDigest(value), scratch))
            break;
    } while (true);
    const auto issuedAt = Now();
    // The extra milliseconds are cut off when the expiration becomes a message. A draw of 240
    // gives 10 ms extra, so a token issued on 1 March at 10:00:00 expires on 6 March at 10:00:00.
    const auto lifetime = boost::posix_time::microseconds(DrawSessionTokenLifetime(m_settings.lifetimeDraw));
    *token.mutable_entity_id() = entity;
    token.set_token_value(value);
    token.set_is_revoked(false);
    *token.mutable_issued_at() = ToUtcTimeMessage(issuedAt);
    *token.mutable_expiration_date() = ToUtcTimeMessage(issuedAt + lifetime);
    return token;
}

void CSessionTokenRegister::StoreSessionToken(const SessionToken& token)
{
    // Fetched before the transaction is built, so a missing cache throws before anything is
    // stored. The finish callback then holds this same cache.
    auto cache = Cache();
    auto builder = m_transactionManager->CreateTransactionBuilder("");
    builder->OnRun([this, token](ITransaction&) { m_tokenMapper->Store(token); });
    builder->OnFinish(
        [cache, token](ITransaction&, bool rolledBack)
        {
            // After a roll back the row does not exist, so caching the token would let
            // RetrieveSessionToken accept a value the database does not know.
            if (!rolledBack)
                cache->add(token.token_value(), ToLite(token));
        });
    builder->Build()->Run();
}

void CSessionTokenRegister::RemoveEntitySessionTokens(const EntityIdentification& entity)
{
    RemoveTokens(entity, Cache());
}

void CSessionTokenRegister::RemoveTokens(const EntityIdentification& entity,
                                         const std::shared_ptr<TokenCache>& cache)
{
    // Shared by the two callbacks: the body records which values it removed, and the finish
    // callback drops just those from the cache.
    auto removed = std::make_shared<std::vector<std::string>>();
    auto builder = m_transactionManager->CreateTransactionBuilder("");
    builder->OnRun(
        [this, entity, removed](ITransaction&)
        {
            // Values gathered by an attempt that was undone are forgotten before the body runs
            // again.
            removed->clear();
            std::vector<SessionToken> tokens;
            m_tokenMapper->GetByEntity(entity, tokens);
            for (const auto& token : tokens)
            {
                // The token came from the table, so its value is already the digest and is not
                // hashed again.
                m_tokenMapper->RemoveByValue(token.token_value());
                removed->push_back(token.token_value());
            }
        });
    builder->OnFinish(
        [cache, removed](ITransaction&, bool rolledBack)
        {
            if (rolledBack)
                return;
            for (const auto& value : *removed)
                cache->remove(value);
        });
    builder->Build()->Run();
}

void CSessionTokenRegister::IssueSessionToken(const EntityIdentification& entity, SessionToken& token,
                                              std::string& oldCollisionToken, std::string& newCollisionToken)
{
    // Called for its check alone: without a cache it throws before a transaction starts.
    Cache();
    const bool device = entity.type() == Auth::DEVICE;
    // The two collision strings are both input and output, and the body overwrites them, so the
    // caller's values are saved for repeated attempts.
    const std::string passedOld = oldCollisionToken;
    const std::string passedNew = newCollisionToken;
    auto builder = m_transactionManager->CreateTransactionBuilder("");
    builder->OnRun(
        [&](ITransaction&)
        {
            // A repeated attempt starts from what the caller passed.
            oldCollisionToken = passedOld;
            newCollisionToken = passedNew;
            SessionToken current;
            // If no unexpired token is found, the leftovers are removed. An entity that is not a
            // device keeps its unexpired tokens and gets a further one, while a device has its old
            // tokens replaced.
            if (!IsSessionTokenInUse(entity, current))
                RemoveEntitySessionTokens(entity);
            else if (device)
            {
                // A token issued at 12:00:00 still blocks a request at 12:01:00, because 12:00:00
                // is not earlier than 12:00:00. From 12:01:01 on it is replaced.
                if (!(ToPtime(current.issued_at()) < Now() - boost::posix_time::seconds(kReissueSeconds)))
                    throw Brix::Common::Database::CSessionTokenInUseException(
                        "CSessionTokenRegister: Session token already issued for this device entity.");
                RemoveEntitySessionTokens(current.entity_id());
            }
            token = GenerateSessionToken(entity);
            // The copy gets the digest and goes to the database and cache; the caller's token
            // keeps the clear value, which cannot be recovered from the table later.
            SessionToken stored = token;
            stored.set_token_value(SessionTokenDigest(token.token_value()));
            StoreSessionToken(stored);
            if (device)
            {
                // The previous collision token must be read before the new one is stored for the
                // same uuid, or the caller would not get the old one.
                m_collisionMapper->GetCollisionToken(oldCollisionToken, entity.uuid().uuid());
                newCollisionToken = m_randomGenerator->GeneratePassword(kCollisionTokenLength);
                m_collisionMapper->StoreCollisionToken(entity.uuid().uuid(), newCollisionToken);
            }
        });
    builder->Build()->Run();
}

bool CSessionTokenRegister::RetrieveSessionToken(const std::string& value, SessionTokenLite& token,
                                                 TokenStatus& status)
{
    auto cache = Cache();
    // Cache keys and stored values are digests, so the presented value is hashed once and the
    // result serves both look-ups.
    const std::string digest = SessionTokenDigest(value);
    if (const auto hit = cache->get(digest))
        token = *hit;
    else
    {
        // Carries the result from the body to the finish callback and to the code after Run; it
        // stays empty when the digest has no row.
        auto found = std::make_shared<std::optional<SessionTokenLite>>();
        auto builder = m_transactionManager->CreateTransactionBuilder("");
        builder->OnRun(
            [this, &digest, found](ITransaction&)
            {
                found->reset();
                SessionToken stored;
                if (m_tokenMapper->GetByValue(digest, stored))
                    *found = ToLite(stored);
            });
        builder->OnFinish(
            [cache, digest, found](ITransaction&, bool rolledBack)
            {
                // Misses are not cached, so an unknown value goes to the database each time it is
                // presented.
                if (!rolledBack && *found)
                    cache->add(digest, **found);
            });
        builder->Build()->Run();
        if (!*found)
        {
            // The caller's token is not written in this case, unlike for an expired one, where it
            // holds the summary that was found.
            status = Auth::TOKEN_INVALID;
            return false;
        }
        token = **found;
    }
    // This runs for cache hits and database finds alike, since an entry can outlive the token it
    // describes. A summary without a date counts as expired.
    if (token.expirationDate == SessionTokenLite::kNotADate || token.expirationDate < Microseconds(Now()))
    {
        status = Auth::TOKEN_EXPIRED;
        return false;
    }
    status = Auth::TOKEN_VALID;
    return true;
}

void CSessionTokenRegister::RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t,
                                           const std::string& objectUuid, const std::string&,
                                           std::int32_t operation, std::int64_t, std::int64_t,
                                           const CDatabaseRecord&)
{
    // For a computer, only operations 3 and 10 get past this test.
    if (objectType != kComputerType || (operation != kMarkedRemoved && operation != kDeleted))
        return;
    EntityIdentification entity;
    entity.set_type(Auth::DEVICE);
    // The change reports the uuid in binary form, while the mappers expect it as text.
    entity.mutable_uuid()->set_uuid(BinaryToUuid(objectUuid));
    // The deletions use the connection of the change's own work, so no transaction is opened here,
    // unlike in RemoveTokens.
    auto& connection = work.GetConnection();
    // This variant returns null instead of throwing; the rows are then removed without touching a
    // cache.
    const auto cache = CacheIfAny();
    std::vector<SessionToken> tokens;
    m_tokenMapper->GetByEntity(entity, tokens, connection);
    for (const auto& token : tokens)
    {
        m_tokenMapper->RemoveByValue(token.token_value(), connection);
        if (cache)
            cache->remove(token.token_value());
    }
    // Done outside the loop, so the collision token goes even when the device has no session
    // tokens.
    m_collisionMapper->DeleteCollisionTokenOnConnection(entity.uuid().uuid(), connection);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
