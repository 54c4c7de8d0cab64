// The session token mapper and the collision handling mapper in the transactions of the server's
// transaction manager, on MariaDB.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "Services/Authentication/session_token.pb.h"
#include "database/interfaces/Transaction.h"
#include "database/mappers/authentication/AuthenticationCollisionHandlingMapper.h"
#include "database/mappers/authentication/SessionTokenMapper.h"
#include "database/mappers/authentication/tests/AuthenticationDatabase.h"
#include "database/transactions/Transaction.h"
#include "schemas/testing/UtcTimes.h"

namespace Brix::Testing
{
namespace
{

using Brix::Testing::MakeUtcTime;

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
using Brix::Common::Database::ITransaction;
using Brix::Common::DataDefinition::Common::UTCTime;
using Brix::Common::Services::Authentication::EntityIdentification;
using Brix::Common::Services::Authentication::EntityType;
using Brix::Common::Services::Authentication::SessionToken;

// Two uuids that differ throughout, so rows of one entity can stand beside rows of the other and a
// look-up that ignores the uuid shows up.
const std::string kEntity = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
const std::string kOther = "ffeeddcc-bbaa-4998-8776-655443322110";

EntityIdentification Entity(EntityType type, const std::string& uuid)
{
    EntityIdentification entity;
    entity.set_type(type);
    entity.mutable_uuid()->set_uuid(uuid);
    return entity;
}

// Builds a message without a uuid, which makes Store add a new row. The expiration lies in 2030
// unless a test gives its own, and is_revoked stays unset.
SessionToken Token(const std::string& value, const EntityIdentification& entity,
                   const UTCTime& expiration = MakeUtcTime(2030, 1, 1, 0, 0, 0))
{
    SessionToken token;
    token.set_token_value(value);
    *token.mutable_issued_at() = MakeUtcTime(2024, 6, 1, 8, 30, 15);
    *token.mutable_expiration_date() = expiration;
    *token.mutable_entity_id() = entity;
    return token;
}

// Keeps the order of the list, so a caller may check positions or, where the database promises no
// order, compare as a set.
std::vector<std::string> Values(const std::vector<SessionToken>& tokens)
{
    std::vector<std::string> values;
    for (const auto& token : tokens)
        values.push_back(token.token_value());
    return values;
}

class SessionTokenMapperTest : public AuthenticationDatabaseTest
{
protected:
    /// Runs the body in a transaction of the manager, which commits it.
    void InTransaction(const std::function<void()>& body)
    {
        // The mapper calls in the body name no connection; they find this transaction through the
        // current thread. A failed ASSERT in the body leaves the lambda alone, so the test goes on
        // after it.
        TransactionManager()->CreateTransaction("")->RunWith([&](ITransaction&) { body(); });
    }

    // Both mappers share the fixture's transaction manager, so their calls without a connection
    // join the transaction that InTransaction opens.
    CSessionTokenMapper mapper{TransactionManager()};
    CAuthenticationCollisionHandlingMapper collisions{TransactionManager()};
};

TEST_F(SessionTokenMapperTest, AStoredMessageReadsBackFieldByField)
{
    // The length 8 counts the zero byte, the byte 1, the five letters and the byte 255. Without it
    // the string would end at the leading zero byte and be empty.
    auto written = Token(std::string("\0\x01value\xff", 8), Entity(EntityType::LOCAL_USER, kEntity),
                         MakeUtcTime(2024, 6, 6, 23, 59, 59));
    // Set to true because a lost flag would read back as the default false and go unnoticed.
    written.set_is_revoked(true);
    SessionToken read;
    InTransaction(
        [&]
        {
            mapper.Store(written);
            ASSERT_TRUE(mapper.GetByValue(written.token_value(), read));
        });
    EXPECT_FALSE(written.has_uuid()) << "the caller's message keeps no uuid";
    EXPECT_THAT(read.uuid().uuid(), testing::MatchesRegex("[0-9a-f-]{36}"));
    // The uuid is the one field that storing adds, so it is taken over from the message read.
    // Comparing the serialized bytes then covers the other fields, their presence included.
    SessionToken expected = written;
    *expected.mutable_uuid() = read.uuid();
    EXPECT_EQ(read.SerializeAsString(), expected.SerializeAsString()) << read.DebugString();
}

TEST_F(SessionTokenMapperTest, StoreWithoutUuidAddsARowAndWithAStoredUuidOverwritesIt)
{
    const auto entity = Entity(EntityType::DEVICE, kEntity);
    SessionToken first;
    InTransaction(
        [&]
        {
            // Neither message has a uuid, so the same value is stored as two rows; the token value
            // is no unique key. The look-up below yields one of the two, and the test doesn't
            // depend on which.
            mapper.Store(Token("one", entity));
            mapper.Store(Token("one", entity));
            ASSERT_TRUE(mapper.GetByValue("one", first));
            auto replacement = Token("two", entity);
            *replacement.mutable_uuid() = first.uuid();
            mapper.Store(replacement);
        });
    // Rows puts a bar between columns and a semicolon between rows. Of two rows "one", one became
    // "two", which leaves 1 and 1; a third insert would have given 2 and 1.
    EXPECT_EQ(Rows("SELECT token_value, COUNT(*) FROM tbl_authentication_session_token GROUP BY token_value "
                   "ORDER BY token_value"),
              Hex("one") + "|1;" + Hex("two") + "|1");
}

TEST_F(SessionTokenMapperTest, UnknownValuesFindAndRemoveNothing)
{
    const auto entity = Entity(EntityType::DEVICE, kEntity);
    InTransaction(
        [&]
        {
            mapper.Store(Token("kept", entity));
            mapper.Store(Token("gone", entity));
            // The output message holds a value beforehand, so a failed look-up that cleared or
            // partly filled it would be seen.
            auto untouched = Token("untouched", entity);
            EXPECT_FALSE(mapper.GetByValue("unknown", untouched));
            EXPECT_EQ(untouched.token_value(), "untouched");
            // Removing a value that has no row raises no error and leaves the other rows alone.
            mapper.RemoveByValue("unknown");
            mapper.RemoveByValue("gone");
        });
    EXPECT_EQ(Rows("SELECT token_value FROM tbl_authentication_session_token"), Hex("kept"));
}

TEST_F(SessionTokenMapperTest, EntityListsMatchTypeAndUuidAndAppendOnEitherConnection)
{
    InTransaction(
        [&]
        {
            // The rows "c" and "d" share just the uuid or just the type with the pair looked up. A
            // filter on one of the two would find three tokens instead of "a" and "b".
            mapper.Store(Token("a", Entity(EntityType::STAFF_USER, kEntity)));
            mapper.Store(Token("b", Entity(EntityType::STAFF_USER, kEntity)));
            mapper.Store(Token("c", Entity(EntityType::DOMAIN_USER, kEntity)));
            mapper.Store(Token("d", Entity(EntityType::STAFF_USER, kOther)));
        });
    // The list starts with one token, and the look-up adds two behind it, which makes three.
    std::vector<SessionToken> current{Token("earlier", Entity(EntityType::DEVICE, kOther))};
    InTransaction([&] { mapper.GetByEntity(Entity(EntityType::STAFF_USER, kEntity), current); });
    ASSERT_EQ(current.size(), 3u);
    EXPECT_EQ(current[0].token_value(), "earlier");
    EXPECT_THAT(Values(current), testing::UnorderedElementsAre("earlier", "a", "b"));

    // This transaction is opened on the pool and not through the manager, so the calls below must
    // be given its connection. They see its uncommitted removal of "c".
    Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(Pool(), "test");
    std::vector<SessionToken> given;
    mapper.GetByEntity(Entity(EntityType::DOMAIN_USER, kEntity), given, transaction.GetConnection());
    EXPECT_THAT(Values(given), testing::ElementsAre("c"));
    mapper.RemoveByValue("c", transaction.GetConnection());
    SessionToken scratch;
    EXPECT_FALSE(mapper.GetByValue("c", scratch, transaction.GetConnection()));
    EXPECT_TRUE(mapper.GetByValue("d", scratch, transaction.GetConnection()));
}

TEST_F(SessionTokenMapperTest, ExpiredTokensGoAndFirstTokensAreAtMostTheCount)
{
    const auto entity = Entity(EntityType::DEVICE, kEntity);
    InTransaction(
        [&]
        {
            // The three expirations lie one second apart around the limit 12:00:00. Removal takes
            // what is strictly earlier, so 11:59:59 goes and 12:00:00 stays.
            mapper.Store(Token("earlier", entity, MakeUtcTime(2024, 5, 1, 11, 59, 59)));
            mapper.Store(Token("boundary", entity, MakeUtcTime(2024, 5, 1, 12, 0, 0)));
            mapper.Store(Token("later", entity, MakeUtcTime(2024, 5, 1, 12, 0, 1)));
            mapper.RemoveByExpirationDate(MakeUtcTime(2024, 5, 1, 12, 0, 0));
        });
    // Two tokens are left, so a count of 0 gives none, 1 gives one and 5 gives both. Which token
    // comes for a count of 1 is left open.
    for (const auto& [count, expected] : std::vector<std::pair<int, std::size_t>>{{0, 0}, {1, 1}, {5, 2}})
    {
        std::vector<SessionToken> tokens;
        InTransaction([&] { mapper.GetFirstTokens(count, tokens); });
        EXPECT_EQ(tokens.size(), expected) << count;
    }
    std::vector<SessionToken> all;
    InTransaction([&] { mapper.GetFirstTokens(5, all); });
    EXPECT_THAT(Values(all), testing::UnorderedElementsAre("boundary", "later"));
}

TEST_F(SessionTokenMapperTest, CollisionTokensAreKeptOnePerDevice)
{
    std::string token = "untouched";
    InTransaction(
        [&]
        {
            EXPECT_FALSE(collisions.GetCollisionToken(token, kEntity));
            // The device comes first here, while GetCollisionToken takes the output string first
            // and the device second. Both are strings, so swapped arguments would compile in a
            // store.
            collisions.StoreCollisionToken(kEntity, "first collision!");
            collisions.StoreCollisionToken(kEntity, "second collision");
            collisions.StoreCollisionToken(kOther, "other collision.");
        });
    // The look-up before the first store found no row and left the string as passed.
    EXPECT_EQ(token, "untouched");
    InTransaction([&] { EXPECT_TRUE(collisions.GetCollisionToken(token, kEntity)); });
    EXPECT_EQ(token, "second collision");

    Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(Pool(), "test");
    // This overload works on the given connection, and its transaction needs a Commit of its own,
    // which InTransaction otherwise provides.
    collisions.DeleteCollisionTokenOnConnection(kOther, transaction.GetConnection());
    transaction.Commit();
    // A text that is no uuid matches no device; the call returns without an error and removes
    // nothing.
    InTransaction([&] { collisions.DeleteCollisionToken("not a uuid"); });
    EXPECT_EQ(Rows("SELECT collision_token FROM tbl_authentication_collision_token"),
              Hex("second collision"));
}

TEST_F(SessionTokenMapperTest, WithoutARunningTransactionNothingIsTouched)
{
    // Gives the DeleteCollisionToken call below a row that it could remove.
    InTransaction([&] { collisions.StoreCollisionToken(kEntity, "0123456789abcdef"); });
    std::string token;
    SessionToken scratch;
    std::vector<SessionToken> tokens;
    // The calls are kept as functions because the matcher has to run them itself to catch what
    // they throw. None of them runs inside InTransaction or names a connection.
    const std::vector<std::function<void()>> calls = {
        [&] { collisions.DeleteCollisionToken(kEntity); },
        [&] { collisions.GetCollisionToken(token, kEntity); },
        [&] { mapper.Store(Token("x", Entity(EntityType::DEVICE, kEntity))); },
        [&] { mapper.GetByValue("x", scratch); },
        [&] { mapper.GetFirstTokens(1, tokens); },
    };
    for (const auto& call : calls)
        EXPECT_THAT(call, testing::ThrowsMessage<std::runtime_error>(
                              "There is no running transaction in current thread"));
    // The one collision token is still there and no session token was added, so the calls failed
    // before they changed a row.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_collision_token"), "1");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_session_token"), "0");
}

}  // namespace
}  // namespace Brix::Testing
