// The session token register over its real mappers and the server's transaction manager on MariaDB,
// with a clock of the test's own. A test that deletes the stored rows "behind" the register sees what
// the register's cache alone still answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Services/Authentication/common.pb.h"
#include "Services/Authentication/session_token.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/authentication/AuthenticationCollisionHandlingMapper.h"
#include "database/mappers/authentication/SessionTokenDigest.h"
#include "database/mappers/authentication/SessionTokenMapper.h"
#include "database/mappers/authentication/SessionTokenRecord.h"
#include "database/mappers/authentication/SessionTokenRegister.h"
#include "database/mappers/authentication/tests/AuthenticationDatabase.h"
#include "database/security/SessionTokenInUseException.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "kernel/module/DatabaseException.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
using boost::posix_time::hours;
using boost::posix_time::milliseconds;
using boost::posix_time::ptime;
using boost::posix_time::seconds;
using Brix::Common::Database::CSessionTokenInUseException;
using Brix::Common::Database::SessionTokenLite;
using Brix::Common::Services::Authentication::EntityIdentification;
using Brix::Common::Services::Authentication::EntityType;
using Brix::Common::Services::Authentication::SessionToken;
using Brix::Common::Services::Authentication::TokenStatus;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

const std::string kDevice = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
const std::string kUser = "ffeeddcc-bbaa-4998-8776-655443322110";
// A fixed noon without a fraction of a second, so issue and expiration times can be stated
// exactly.
const ptime kStart(boost::gregorian::date(2024, 6, 1), hours(12));
// The tests compare these texts in full, so a change of wording in the register has to be made
// here as well.
constexpr const char* kInUse = "CSessionTokenRegister: Session token already issued for this device entity.";
constexpr const char* kNotInitialized = "CSessionTokenRegister: session token cache is not initialized";

EntityIdentification Entity(EntityType type, const std::string& uuid)
{
    EntityIdentification entity;
    entity.set_type(type);
    entity.mutable_uuid()->set_uuid(uuid);
    return entity;
}

// Turns the message's separate fields into one point in time that can be subtracted and compared;
// it goes down to whole seconds.
ptime ToPtime(const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    return ptime(boost::gregorian::date(time.year(), time.month(), time.day()),
                 hours(time.hour()) + boost::posix_time::minutes(time.minute()) + seconds(time.second()));
}

// The collision strings start with texts the register would not produce, which shows whether a
// call wrote to them or left them as passed.
struct Issued
{
    SessionToken token;
    std::string oldCollision = "passed old";
    std::string newCollision = "passed new";
};

// The status starts as one that no look-up in these tests is expected to give, so a look-up that
// forgot to set it would be noticed.
struct Retrieved
{
    bool valid = false;
    TokenStatus status = TokenStatus::STATUS_UNSPECIFIED;
    SessionTokenLite token;
};

class SessionTokenRegisterTest : public AuthenticationDatabaseTest
{
protected:
    // Builds a register with a cache of its own over new mappers, all on the fixture's transaction
    // manager. Several registers in one test thus share the database but not the cache. With
    // `initialize` false the cache is left unprepared.
    std::shared_ptr<CSessionTokenRegister> MakeRegister(CSessionTokenRegister::Settings settings = {},
                                                        bool initialize = true)
    {
        // Replaces a clock passed in the settings. It reads `now` at the time of each call, so a
        // test moves the register's time by assigning `now`. The lambda holds the fixture, which
        // must outlive the register.
        settings.clock = [this] { return now; };
        auto made = std::make_shared<CSessionTokenRegister>(
            TransactionManager(), std::make_shared<CSessionTokenMapper>(TransactionManager()),
            std::make_shared<CAuthenticationCollisionHandlingMapper>(TransactionManager()),
            std::make_shared<Brix::Common::Library::Random::CRandomGenerator>(), std::move(settings));
        if (initialize)
            made->InitSessionTokenCache("AuthenticationModule");
        return made;
    }

    // If issuing throws, the outputs are lost with the exception. Tests that look at them after a
    // failure call IssueSessionToken directly.
    static Issued Issue(CSessionTokenRegister& tokens, const EntityIdentification& entity)
    {
        Issued issued;
        tokens.IssueSessionToken(entity, issued.token, issued.oldCollision, issued.newCollision);
        return issued;
    }

    static Retrieved Retrieve(CSessionTokenRegister& tokens, const std::string& value)
    {
        Retrieved retrieved;
        retrieved.valid = tokens.RetrieveSessionToken(value, retrieved.token, retrieved.status);
        return retrieved;
    }

    /// The hexadecimal stored values of the entity's tokens, in value order.
    static std::string StoredValues(const std::string& entity)
    {
        // The query converts to hexadecimal itself. An entity without tokens gives an empty text,
        // several tokens are joined with semicolons, so a match with one digest also proves that
        // there is no second row.
        return Rows(
            "SELECT HEX(token_value) FROM tbl_authentication_session_token WHERE entity_uuid = UNHEX('" +
            Compact(entity) + "') ORDER BY token_value");
    }
    // Unlike in StoredValues, the column is selected as it is, and the result is compared with Hex
    // of the text. A device without a row gives an empty text.
    static std::string StoredCollisionToken(const std::string& device)
    {
        return Rows(
            "SELECT collision_token FROM tbl_authentication_collision_token WHERE device_uuid = UNHEX('" +
            Compact(device) + "')");
    }
    static std::string Compact(std::string uuid)
    {
        // The hyphens must go because UNHEX gives NULL for a text with other than hexadecimal
        // digits, and the condition would then match no row.
        std::erase(uuid, '-');
        return uuid;
    }
    /// Records a change of the object kDevice in a work of the change log,
    /// whose one listener is `listener`, and commits the work when asked.
    static void RecordChange(const std::shared_ptr<CSessionTokenRegister>& listener, std::int32_t type,
                             std::int32_t operation, bool commit)
    {
        // Declared before the work, which keeps a pointer to it, so that it is destroyed after the
        // work.
        Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper changes;
        changes.AddListener(listener);
        Brix::Database::Common::DAL::OdbcOtl::CTransactionWork work(DatabaseType::MySQL, Pool(), "test",
                                                                    &changes, nullptr);
        Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord record(type);
        changes.RegisterChange(work, type, 0, Brix::Database::Common::DAL::OdbcOtl::ParseUuid(kDevice), "",
                               operation, record);
        // Without the commit the work ends with this function and its changes are rolled back.
        if (commit)
            work.Commit();
    }
    /// Deletes the stored tokens, leaving the register's cache as it is.
    static void DeleteStoredTokens() { Execute("DELETE FROM tbl_authentication_session_token"); }

    // Shared by the registers of a test through their clocks. It has no lock, so it must not be
    // changed while other threads issue or look up tokens.
    ptime now = kStart;
};

TEST_F(SessionTokenRegisterTest, NothingRunsBeforeTheCacheIsInitialized)
{
    auto tokens = MakeRegister({}, false);
    Issued issued;
    SessionTokenLite lite;
    TokenStatus status = TokenStatus::STATUS_UNSPECIFIED;
    const std::vector<std::function<void()>> calls = {
        [&]
        {
            tokens->IssueSessionToken(Entity(EntityType::DEVICE, kDevice), issued.token, issued.oldCollision,
                                      issued.newCollision);
        },
        [&] { tokens->RetrieveSessionToken("value", lite, status); },
        [&] { tokens->RemoveEntitySessionTokens(Entity(EntityType::DEVICE, kDevice)); },
    };
    // The three calls fail with the same message, whether they would read, write or remove.
    for (const auto& call : calls)
        EXPECT_THAT(call, testing::ThrowsMessage<std::runtime_error>(kNotInitialized));
    // The refusal comes before the outputs and the tables are touched.
    EXPECT_EQ(status, TokenStatus::STATUS_UNSPECIFIED);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_session_token"), "0");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_collision_token"), "0");
    EXPECT_EQ(tokens->GetMapperType(), 43);
}

TEST_F(SessionTokenRegisterTest, IssuedTokensAreStoredAsTheirDigestsOnly)
{
    // The lifetime over fixed random sources: the shortest, one of a second more, the longest.
    const struct
    {
        // A draw of 24000 adds one second to the 120 hours. The largest, 4147200023, is 172800
        // times 24000 plus 23: the 172800 seconds are 48 hours, which makes 168, and the remaining
        // 23 add nothing.
        std::uint32_t draw;
        boost::posix_time::time_duration lifetime;
    } cases[] = {{0, hours(120)}, {24000, hours(120) + seconds(1)}, {4147200023u, hours(168)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.draw);
        // Rows and register are new for each case. The clock stands still in this test, so a
        // device that still held the token of the case before would be refused.
        Execute("DELETE FROM tbl_authentication_session_token");
        CSessionTokenRegister::Settings settings;
        // Replaces the random source of the lifetime alone; the token values stay random.
        settings.lifetimeDraw = [&] { return c.draw; };
        auto tokens = MakeRegister(settings);
        for (const auto type : {EntityType::DEVICE, EntityType::STAFF_USER})
        {
            const std::string uuid = type == EntityType::DEVICE ? kDevice : kUser;
            const auto issued = Issue(*tokens, Entity(type, uuid));
            const auto& token = issued.token;
            // The length of the value varies too, so the test can give just its bounds.
            EXPECT_GE(token.token_value().size(), 16u);
            EXPECT_LE(token.token_value().size(), 32u);
            EXPECT_FALSE(token.has_uuid());
            EXPECT_FALSE(token.is_revoked());
            EXPECT_EQ(token.entity_id().SerializeAsString(), Entity(type, uuid).SerializeAsString());
            EXPECT_EQ(ToPtime(token.issued_at()), kStart);
            EXPECT_EQ(ToPtime(token.expiration_date()) - ToPtime(token.issued_at()), c.lifetime);

            // The table holds the 32-byte digest, never the value.
            const std::string stored = StoredValues(uuid);
            EXPECT_EQ(stored, Hex(SessionTokenDigest(token.token_value())));
            // Makes sure that the digest differs from the value, without which the comparison
            // above would prove little.
            EXPECT_NE(stored, Hex(token.token_value()));
            // The time text has a T at position 10, which is replaced by a space to match the
            // database's form. For a lifetime of 120 hours it reads 2024-06-06 12:00:00, five days
            // after the start.
            EXPECT_EQ(
                Rows("SELECT LENGTH(token_value), issued_at, expiration_date, is_revoked, entity_type FROM "
                     "tbl_authentication_session_token WHERE token_value = UNHEX('" +
                     stored + "')"),
                "32|2024-06-01 12:00:00|" +
                    boost::posix_time::to_iso_extended_string(kStart + c.lifetime).replace(10, 1, " ") +
                    "|0|" + std::to_string(static_cast<int>(type)));
        }
    }
}

TEST_F(SessionTokenRegisterTest, ADeviceGetsItsPreviousAndANewCollisionToken)
{
    auto tokens = MakeRegister();
    const auto first = Issue(*tokens, Entity(EntityType::DEVICE, kDevice));
    EXPECT_EQ(first.oldCollision, "passed old") << "a device without collision token leaves it as passed";
    // Ends the test here on a wrong length; the characters checked next are the printable ASCII
    // range from the space to the tilde.
    ASSERT_EQ(first.newCollision.size(), 16u);
    EXPECT_THAT(first.newCollision, testing::Each(testing::AllOf(testing::Ge(' '), testing::Le('~'))));
    EXPECT_EQ(StoredCollisionToken(kDevice), Hex(first.newCollision));

    // One second more than the minute in which a device is refused a second token.
    now += seconds(61);
    const auto second = Issue(*tokens, Entity(EntityType::DEVICE, kDevice));
    // The old token handed out now is the new one of the time before. A device that kept it can be
    // told from another that uses the same uuid.
    EXPECT_EQ(second.oldCollision, first.newCollision);
    EXPECT_NE(second.newCollision, first.newCollision);
    EXPECT_EQ(StoredCollisionToken(kDevice), Hex(second.newCollision));

    // Other entities have none.
    const auto user = Issue(*tokens, Entity(EntityType::STAFF_USER, kUser));
    // For a user neither string is written and no collision token row appears.
    EXPECT_EQ(user.oldCollision, "passed old");
    EXPECT_EQ(user.newCollision, "passed new");
    EXPECT_EQ(StoredCollisionToken(kUser), "");
}

TEST_F(SessionTokenRegisterTest, APresentedTokenIsFoundInTheCacheAndAfterARebuildInTheDatabase)
{
    auto tokens = MakeRegister();
    const auto issued = Issue(*tokens, Entity(EntityType::LOCAL_USER, kUser));
    const auto value = issued.token.token_value();

    const auto found = Retrieve(*tokens, value);
    EXPECT_TRUE(found.valid);
    EXPECT_EQ(found.status, TokenStatus::TOKEN_VALID);
    EXPECT_EQ(found.token.entityType, static_cast<int>(EntityType::LOCAL_USER));
    // The cached form of a token holds the uuid as bytes, so the text is converted before
    // comparing.
    EXPECT_EQ(found.token.entityUuid, Brix::Database::Common::DAL::OdbcOtl::UuidToBinary(kUser));
    EXPECT_FALSE(found.token.revoked);
    // The cached expiration is a number of microseconds since the start of 1970.
    EXPECT_EQ(found.token.expirationDate,
              (ToPtime(issued.token.expiration_date()) - ptime(boost::gregorian::date(1970, 1, 1)))
                  .total_microseconds());

    // A rebuilt cache that loads nothing finds the token in the database and keeps it.
    CSessionTokenRegister::Settings nothingLoaded;
    // With a warm-up of 0 the first look-up has to go to the database.
    nothingLoaded.warmUpCount = 0;
    auto rebuilt = MakeRegister(nothingLoaded);
    EXPECT_TRUE(Retrieve(*rebuilt, value).valid);
    // Must come after the first look-up of the rebuilt register, which brought the token into its
    // cache; from here on the caches alone can answer.
    DeleteStoredTokens();
    EXPECT_TRUE(Retrieve(*rebuilt, value).valid) << "cached by the database look-up";
    EXPECT_TRUE(Retrieve(*tokens, value).valid) << "cached when issued";
    // Rebuilding the cache drops what the database no longer holds.
    tokens->InitSessionTokenCache("AuthenticationModule");
    EXPECT_EQ(Retrieve(*tokens, value).status, TokenStatus::TOKEN_INVALID);
}

TEST_F(SessionTokenRegisterTest, ADeviceAskingAgainWithinAMinuteIsRefusedAndAfterItLosesItsOldToken)
{
    auto tokens = MakeRegister();
    const auto device = Entity(EntityType::DEVICE, kDevice);
    const auto first = Issue(*tokens, device);
    const std::string firstStored = StoredValues(kDevice);
    // The limit is inclusive: after exactly 60 seconds the device is still refused, after 61 it is
    // served. The refused attempts don't extend the wait, or the one at 60 seconds would block the
    // one at 61.
    for (const int later : {30, 59, 60})
    {
        SCOPED_TRACE(later);
        now = kStart + seconds(later);
        Issued refused;
        EXPECT_THAT(
            [&]
            { tokens->IssueSessionToken(device, refused.token, refused.oldCollision, refused.newCollision); },
            testing::ThrowsMessage<CSessionTokenInUseException>(kInUse));
        // A refusal leaves the stored token, the collision token and the cache entry as they were,
        // so the device can go on with what it has.
        EXPECT_EQ(StoredValues(kDevice), firstStored);
        EXPECT_EQ(StoredCollisionToken(kDevice), Hex(first.newCollision));
        EXPECT_TRUE(Retrieve(*tokens, first.token.token_value()).valid);
    }
    now = kStart + seconds(61);
    const auto second = Issue(*tokens, device);
    // The single digest shows that the old row was removed and not just joined by a new one.
    EXPECT_EQ(StoredValues(kDevice), Hex(SessionTokenDigest(second.token.token_value())));
    // Gone from the database and from the cache.
    EXPECT_EQ(Retrieve(*tokens, first.token.token_value()).status, TokenStatus::TOKEN_INVALID);
    EXPECT_TRUE(Retrieve(*tokens, second.token.token_value()).valid);
}

TEST_F(SessionTokenRegisterTest, ADeviceWhoseTokensExpiredGetsANewOneAtOnce)
{
    auto tokens = MakeRegister();
    const auto device = Entity(EntityType::DEVICE, kDevice);
    const auto first = Issue(*tokens, device);
    // At least 120 hours have passed, so the rule of one minute no longer applies; the token
    // itself is one second past its expiration.
    now = ToPtime(first.token.expiration_date()) + seconds(1);
    // The token is still known here and therefore counts as expired. After the next issue it has
    // been removed, and the same value is reported as invalid.
    EXPECT_EQ(Retrieve(*tokens, first.token.token_value()).status, TokenStatus::TOKEN_EXPIRED);
    const auto second = Issue(*tokens, device);
    EXPECT_EQ(StoredValues(kDevice), Hex(SessionTokenDigest(second.token.token_value())));
    EXPECT_EQ(Retrieve(*tokens, first.token.token_value()).status, TokenStatus::TOKEN_INVALID);
}

TEST_F(SessionTokenRegisterTest, UsersKeepSeveralTokens)
{
    auto tokens = MakeRegister();
    for (const auto type : {EntityType::STAFF_USER, EntityType::LOCAL_USER, EntityType::DOMAIN_USER})
    {
        SCOPED_TRACE(static_cast<int>(type));
        // Clears the two tokens of the type before, so that the count below is 2 in each round.
        Execute("DELETE FROM tbl_authentication_session_token");
        const auto user = Entity(type, kUser);
        const auto first = Issue(*tokens, user);
        // One second later a device would be refused; users are not bound by that minute, and
        // their earlier token is kept.
        now += seconds(1);
        const auto second = Issue(*tokens, user);
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_session_token"), "2");
        EXPECT_TRUE(Retrieve(*tokens, first.token.token_value()).valid);
        EXPECT_TRUE(Retrieve(*tokens, second.token.token_value()).valid);
        EXPECT_NE(first.token.token_value(), second.token.token_value());
    }
}

TEST_F(SessionTokenRegisterTest, ExpiryIsJudgedToTheSecond)
{
    CSessionTokenRegister::Settings settings;
    // A draw of 0 fixes the lifetime at 120 hours, on which the times below are built.
    settings.lifetimeDraw = [] { return 0u; };
    auto tokens = MakeRegister(settings);
    const auto issued = Issue(*tokens, Entity(EntityType::STAFF_USER, kUser));
    // The token is valid through the whole second of its expiration: 999 milliseconds after it the
    // fraction is still disregarded, and with the next full second it is expired.
    const struct
    {
        boost::posix_time::time_duration after;
        bool valid;
        TokenStatus status;
    } cases[] = {
        {hours(120) - seconds(1), true, TokenStatus::TOKEN_VALID},
        {hours(120), true, TokenStatus::TOKEN_VALID},
        {hours(120) + milliseconds(999), true, TokenStatus::TOKEN_VALID},
        {hours(120) + seconds(1), false, TokenStatus::TOKEN_EXPIRED},
        {hours(200), false, TokenStatus::TOKEN_EXPIRED},
    };
    for (const auto& c : cases)
    {
        now = kStart + c.after;
        const auto retrieved = Retrieve(*tokens, issued.token.token_value());
        EXPECT_EQ(retrieved.valid, c.valid) << c.after;
        EXPECT_EQ(retrieved.status, c.status) << c.after;
        // The token's data is filled in for an expired token too, so a caller can tell whose token
        // it was.
        EXPECT_EQ(retrieved.token.entityType, static_cast<int>(EntityType::STAFF_USER));
    }
}

TEST_F(SessionTokenRegisterTest, UnknownTokensAreInvalidAndNotRememberedAsSuch)
{
    auto tokens = MakeRegister();
    // This miss must leave no trace in the cache, or the row added below would not be found.
    const auto unknown = Retrieve(*tokens, "never issued");
    EXPECT_FALSE(unknown.valid);
    EXPECT_EQ(unknown.status, TokenStatus::TOKEN_INVALID);

    // The value stored afterwards, as another server would store it, is found.
    Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(Pool(), "test");
    CSessionTokenRecord record;
    // The row has to hold the digest, since the register looks for the digest of the value
    // presented to it.
    record.tokenValue = SessionTokenDigest("never issued");
    record.expirationDate = otl_datetime(2030, 1, 1, 0, 0, 0);
    record.entityUuid = kUser;
    record.entityType = static_cast<int>(EntityType::DOMAIN_USER);
    std::string uuid;
    record.Insert(transaction.GetConnection(), DatabaseType::MySQL, uuid);
    // The register reads in a transaction of its own, so the row must be committed before the
    // look-up.
    transaction.Commit();
    const auto found = Retrieve(*tokens, "never issued");
    EXPECT_TRUE(found.valid);
    EXPECT_EQ(found.token.entityType, static_cast<int>(EntityType::DOMAIN_USER));
}

TEST_F(SessionTokenRegisterTest, ARevokedTokenComesBackValidWithItsFlag)
{
    auto tokens = MakeRegister();
    const auto issued = Issue(*tokens, Entity(EntityType::STAFF_USER, kUser));
    // Changes the row directly. The register that issued the token has it cached and would not
    // learn of this, so new registers are made below.
    Execute("UPDATE tbl_authentication_session_token SET is_revoked = 1");
    // The two counts take the token into the cache by different ways, by the warm-up and by the
    // look-up in the database, and both must carry the flag.
    for (const int warmUp : {500000, 0})
    {
        SCOPED_TRACE(warmUp);
        CSessionTokenRegister::Settings settings;
        settings.warmUpCount = warmUp;
        auto reloaded = MakeRegister(settings);
        const auto retrieved = Retrieve(*reloaded, issued.token.token_value());
        // Revocation changes neither the result nor the status. A caller that wants to turn
        // revoked tokens away has to check the flag itself.
        EXPECT_TRUE(retrieved.valid);
        EXPECT_EQ(retrieved.status, TokenStatus::TOKEN_VALID);
        EXPECT_TRUE(retrieved.token.revoked);
    }
}

TEST_F(SessionTokenRegisterTest, AFailedStoreLeavesTheCacheAsItWas)
{
    auto tokens = MakeRegister();
    const auto device = Entity(EntityType::DEVICE, kDevice);
    const auto first = Issue(*tokens, device);
    // Gets past the minute of refusal, so that the attempt really reaches the insert.
    now += seconds(120);
    // The trigger fails each insert with SQLSTATE 45000, the general state for errors raised by
    // SQL code, as opposed to the deadlock used in the next test.
    Execute(
        "CREATE TRIGGER session_token_refuse BEFORE INSERT ON tbl_authentication_session_token FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    Issued failed;
    // Called directly, because `failed` must keep the token value that was drawn before the store
    // failed.
    EXPECT_THROW(tokens->IssueSessionToken(device, failed.token, failed.oldCollision, failed.newCollision),
                 Brix::Common::Database::CDatabaseException);
    Execute("DROP TRIGGER session_token_refuse");

    // The rollback brings back the removed old token and the former collision token along with
    // dropping the new one.
    EXPECT_EQ(StoredValues(kDevice), Hex(SessionTokenDigest(first.token.token_value())));
    EXPECT_EQ(StoredCollisionToken(kDevice), Hex(first.newCollision));
    // With the rows gone the cache alone answers: it must still hold the old token and must not
    // have taken in the new one, which was never committed.
    DeleteStoredTokens();
    EXPECT_TRUE(Retrieve(*tokens, first.token.token_value()).valid) << "the old token stays cached";
    ASSERT_FALSE(failed.token.token_value().empty());
    EXPECT_EQ(Retrieve(*tokens, failed.token.token_value()).status, TokenStatus::TOKEN_INVALID);
}

TEST_F(SessionTokenRegisterTest, DeadlocksAreRetriedForElevenAttemptsInAll)
{
    auto tokens = MakeRegister();
    // Every store deadlocks until the trigger is dropped, at the tenth wait
    // before a new attempt or never.
    for (const bool clearsAtLastAttempt : {true, false})
    {
        SCOPED_TRACE(clearsAtLastAttempt);
        Execute("DELETE FROM tbl_authentication_session_token");
        // Error 1213 with SQLSTATE 40001 is what the server reports for a real deadlock, so the
        // retry treats the trigger's error as one.
        Execute(
            "CREATE TRIGGER session_token_deadlock BEFORE INSERT ON tbl_authentication_session_token FOR "
            "EACH "
            "ROW SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found'");
        int waits = 0;
        // Takes the place of the wait between two attempts. The test thus spends no time waiting
        // and gets a point at which it can drop the trigger.
        Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(
            [&]
            {
                // The count stands first in the condition so that it rises in both rounds. Eleven
                // attempts have ten waits between them, so dropping the trigger at the tenth lets
                // the last attempt succeed.
                if (++waits == 10 && clearsAtLastAttempt)
                    Execute("DROP TRIGGER session_token_deadlock");
            });
        // Keeps the second round more than a minute away from the token issued in the first.
        now += seconds(120);
        Issued issued;
        const auto issue = [&]
        {
            tokens->IssueSessionToken(Entity(EntityType::DEVICE, kDevice), issued.token, issued.oldCollision,
                                      issued.newCollision);
        };
        if (clearsAtLastAttempt)
        {
            // The earlier attempts must leave nothing behind: one token and one collision token
            // are stored, and both are those handed to the caller.
            issue();
            EXPECT_EQ(StoredValues(kDevice), Hex(SessionTokenDigest(issued.token.token_value())));
            EXPECT_EQ(StoredCollisionToken(kDevice), Hex(issued.newCollision));
            DeleteStoredTokens();
            EXPECT_TRUE(Retrieve(*tokens, issued.token.token_value()).valid) << "cached once committed";
        }
        else
        {
            EXPECT_THAT(issue, testing::ThrowsMessage<std::runtime_error>(
                                   Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded));
            // In this round the hook leaves the trigger in place, so the test drops it itself.
            Execute("DROP TRIGGER session_token_deadlock");
            EXPECT_EQ(StoredValues(kDevice), "");
            EXPECT_EQ(Retrieve(*tokens, issued.token.token_value()).status, TokenStatus::TOKEN_INVALID);
        }
        // Holds for both rounds: after the eleventh attempt there is no further wait, whether it
        // succeeded or not.
        EXPECT_EQ(waits, 10);
        // The hook refers to `waits` and to the loop variable, so it is taken out before they
        // cease to exist.
        Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
    }
}

TEST_F(SessionTokenRegisterTest, ARemovalIsRetriedLikewiseAndTheCacheFollowsItsOutcome)
{
    auto tokens = MakeRegister();
    const auto user = Entity(EntityType::STAFF_USER, kUser);
    for (const bool clearsAtLastAttempt : {true, false})
    {
        SCOPED_TRACE(clearsAtLastAttempt);
        // Has to run before the trigger is created, which would fail this deletion as well.
        Execute("DELETE FROM tbl_authentication_session_token");
        const auto issued = Issue(*tokens, user);
        Execute(
            "CREATE TRIGGER session_token_deadlock BEFORE DELETE ON tbl_authentication_session_token FOR "
            "EACH ROW SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found'");
        int waits = 0;
        Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(
            [&]
            {
                if (++waits == 10 && clearsAtLastAttempt)
                    Execute("DROP TRIGGER session_token_deadlock");
            });
        if (clearsAtLastAttempt)
            tokens->RemoveEntitySessionTokens(user);
        else
        {
            EXPECT_THAT([&] { tokens->RemoveEntitySessionTokens(user); },
                        testing::ThrowsMessage<std::runtime_error>(
                            Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded));
            // Also needed for the cleanup below, since deleting the rows would run into the
            // trigger again.
            Execute("DROP TRIGGER session_token_deadlock");
        }
        EXPECT_EQ(waits, 10);
        Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
        // A removal that was given up leaves the token's row in place.
        EXPECT_EQ(StoredValues(kUser),
                  clearsAtLastAttempt ? "" : Hex(SessionTokenDigest(issued.token.token_value())));
        DeleteStoredTokens();
        // With the rows deleted this asks the cache alone: the token is gone after a successful
        // removal and still valid after a failed one.
        EXPECT_EQ(Retrieve(*tokens, issued.token.token_value()).valid, !clearsAtLastAttempt);
    }
}

TEST_F(SessionTokenRegisterTest, TheWarmUpLoadsAtMostItsCount)
{
    std::vector<std::string> values;
    {
        // The rows are written past the register, in one transaction, so no cache knows them until
        // the warm-up.
        Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(Pool(), "test");
        for (int i = 0; i < 30; ++i)
        {
            values.push_back("stored token " + std::to_string(i));
            CSessionTokenRecord record;
            record.tokenValue = SessionTokenDigest(values.back());
            record.expirationDate = otl_datetime(2030, 1, 1, 0, 0, 0);
            record.entityUuid = kUser;
            record.entityType = static_cast<int>(EntityType::STAFF_USER);
            std::string uuid;
            record.Insert(transaction.GetConnection(), DatabaseType::MySQL, uuid);
        }
        transaction.Commit();
    }
    CSessionTokenRegister::Settings settings;
    // Fewer than the 30 rows stored, so the limit takes effect.
    settings.warmUpCount = 20;
    auto tokens = MakeRegister(settings);
    // Without this, a look-up that misses the cache would find the row and count as well, which
    // would give 30.
    DeleteStoredTokens();
    int cached = 0;
    for (const auto& value : values)
        cached += Retrieve(*tokens, value).valid ? 1 : 0;
    // The warm-up promises a number and not a choice of tokens, so the hits are counted and not
    // named.
    EXPECT_EQ(cached, 20);
}

TEST_F(SessionTokenRegisterTest, CachedTokensExpireAfterTheirLastUseAndTheLeastRecentlyUsedGoFirst)
{
    CSessionTokenRegister::Settings shortLived;
    // The expiry of cache entries runs on real time and not on the test's clock, hence the sleeps
    // of 300 milliseconds against a limit of 100.
    shortLived.cacheExpiryMilliseconds = 100;
    auto tokens = MakeRegister(shortLived);
    const auto issued = Issue(*tokens, Entity(EntityType::STAFF_USER, kUser));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Expired in the cache: read again from the database and cached anew.
    EXPECT_TRUE(Retrieve(*tokens, issued.token.token_value()).valid);
    // The entry was renewed by the look-up above. This deletion and the next look-up have to fit
    // into its 100 milliseconds.
    DeleteStoredTokens();
    EXPECT_TRUE(Retrieve(*tokens, issued.token.token_value()).valid);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The entry has expired again and the row is gone, so the token cannot be found in either
    // place.
    EXPECT_EQ(Retrieve(*tokens, issued.token.token_value()).status, TokenStatus::TOKEN_INVALID);

    CSessionTokenRegister::Settings small;
    // Room for two entries; the third token issued pushes out the first, which has gone unused the
    // longest.
    small.cacheCapacity = 2;
    auto few = MakeRegister(small);
    std::vector<std::string> values;
    for (int i = 0; i < 3; ++i)
        values.push_back(Issue(*few, Entity(EntityType::STAFF_USER, kUser)).token.token_value());
    DeleteStoredTokens();
    // The failed look-up adds nothing to the cache, so the other two tokens keep their places for
    // the checks below.
    EXPECT_EQ(Retrieve(*few, values[0]).status, TokenStatus::TOKEN_INVALID);
    EXPECT_TRUE(Retrieve(*few, values[1]).valid);
    EXPECT_TRUE(Retrieve(*few, values[2]).valid);
}

TEST_F(SessionTokenRegisterTest, ThreadsIssueAndResolveTokensSideBySide)
{
    auto tokens = MakeRegister();
    constexpr int kThreads = 4;
    constexpr int kTokensEach = 8;
    // Sized before the threads start. Each thread then writes to its own element of both vectors,
    // and no lock is needed.
    std::vector<std::vector<std::string>> values(kThreads);
    std::vector<int> resolved(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // The thread's number becomes the last digit of the uuid, which gives each thread
                // a user of its own. This works for up to ten threads.
                const auto user =
                    Entity(EntityType::STAFF_USER, "00000000-0000-4000-8000-00000000000" + std::to_string(t));
                for (int i = 0; i < kTokensEach; ++i)
                {
                    values[t].push_back(Issue(*tokens, user).token.token_value());
                    // After each issue the thread looks up the tokens it has so far, 1 in the
                    // first round and 8 in the last.
                    for (const auto& value : values[t])
                        resolved[t] += Retrieve(*tokens, value).valid ? 1 : 0;
                }
            });
    // The results may be read only after the threads have ended.
    for (auto& thread : threads)
        thread.join();
    // 1 + 2 + ... + 8 is 8 * 9 / 2 = 36 successful look-ups for each thread.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(resolved[t], kTokensEach * (kTokensEach + 1) / 2) << t;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_session_token"),
              std::to_string(kThreads * kTokensEach));
    // The 32 tokens must still be found without their rows, so the threads have lost none of one
    // another's cache entries.
    DeleteStoredTokens();
    for (const auto& own : values)
        for (const auto& value : own)
            EXPECT_TRUE(Retrieve(*tokens, value).valid);
}

TEST_F(SessionTokenRegisterTest, RemovingAnEntitysTokensTakesThemFromTheDatabaseAndTheCache)
{
    auto tokens = MakeRegister();
    const auto user = Entity(EntityType::STAFF_USER, kUser);
    const auto first = Issue(*tokens, user);
    const auto second = Issue(*tokens, user);
    // Shares the uuid with the user but not the type, and so belongs to another entity that the
    // removal must spare.
    const auto sameUuidOtherType = Issue(*tokens, Entity(EntityType::LOCAL_USER, kUser));
    tokens->RemoveEntitySessionTokens(user);
    EXPECT_EQ(StoredValues(kUser), Hex(SessionTokenDigest(sameUuidOtherType.token.token_value())));
    // The first two tokens are already gone from the table; this leaves the cache as the one
    // source for the third.
    DeleteStoredTokens();
    EXPECT_EQ(Retrieve(*tokens, first.token.token_value()).status, TokenStatus::TOKEN_INVALID);
    EXPECT_EQ(Retrieve(*tokens, second.token.token_value()).status, TokenStatus::TOKEN_INVALID);
    EXPECT_TRUE(Retrieve(*tokens, sameUuidOtherType.token.token_value()).valid);
}

TEST_F(SessionTokenRegisterTest, RemovingAComputerInACommittedWorkWithdrawsItsTokensAndCollisionToken)
{
    // Withdrawal needs the type and the operation together: type 11 with operation 3 or 10.
    // Operation 3 on type 10, operation 10 on type 70, and operations 1 and 2 on type 11 leave the
    // tokens alone.
    const struct
    {
        std::int32_t type;
        std::int32_t operation;
        bool withdrawn;
    } cases[] = {{11, 1, false},  {11, 2, false}, {10, 3, false},
                 {70, 10, false}, {11, 3, true},  {11, 10, true}};
    auto tokens = MakeRegister();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.operation));
        Execute("DELETE FROM tbl_authentication_session_token");
        // The register is kept across the cases, so the clock must move past the minute or the
        // device would be refused.
        now += seconds(120);
        const auto device = Issue(*tokens, Entity(EntityType::DEVICE, kDevice));
        // A user with the computer's uuid is another entity.
        const auto user = Issue(*tokens, Entity(EntityType::STAFF_USER, kDevice));
        RecordChange(tokens, c.type, c.operation, true);
        // One row is left after a withdrawal, the user's; otherwise both are.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_session_token"), c.withdrawn ? "1" : "2");
        EXPECT_EQ(StoredCollisionToken(kDevice), c.withdrawn ? "" : Hex(device.newCollision));
        EXPECT_EQ(Retrieve(*tokens, device.token.token_value()).valid, !c.withdrawn);
        DeleteStoredTokens();
        // Asked again without the rows, so the cache is checked by itself: it must have kept the
        // device's token unless it was withdrawn.
        EXPECT_EQ(Retrieve(*tokens, device.token.token_value()).valid, !c.withdrawn);
        EXPECT_TRUE(Retrieve(*tokens, user.token.token_value()).valid);
        // Lets the next case start without a collision token from this one.
        Execute("DELETE FROM tbl_authentication_collision_token");
    }
}

TEST_F(SessionTokenRegisterTest, AComputerRemovalRolledBackKeepsTheRowsAndWorksWithoutCache)
{
    auto tokens = MakeRegister();
    const auto device = Issue(*tokens, Entity(EntityType::DEVICE, kDevice));
    // Tells the register of a removal in a work that is never committed.
    RecordChange(tokens, 11, 3, false);
    EXPECT_EQ(StoredCollisionToken(kDevice), Hex(device.newCollision));
    // The cache entry went at once; the look-up reads the kept row again.
    EXPECT_TRUE(Retrieve(*tokens, device.token.token_value()).valid);

    // A register without a prepared cache serves as listener here and still removes the rows,
    // although its direct calls would be refused. The rows it removes are those kept by the
    // rollback above.
    RecordChange(MakeRegister({}, false), 11, 10, true);
    EXPECT_EQ(StoredValues(kDevice), "");
    EXPECT_EQ(StoredCollisionToken(kDevice), "");
}

}  // namespace
}  // namespace Brix::Testing
