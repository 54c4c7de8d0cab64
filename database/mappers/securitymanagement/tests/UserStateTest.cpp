/*
 * Exercises how a user's console state, a protobuf message, is serialized into the user_state
 * column of tbl_security_users and parsed back. MakeState() builds a message, and Set() and Get()
 * pass it through the mapper for a target user on behalf of an acting one; whether the two are the
 * same decides which rights are needed. The tests run from the state never stored, over round
 * trips and refusals, to the text of the update statement for each database type.
 */
#include <gmock/gmock.h>

#include "database/mappers/securitymanagement/UserStateStatement.h"
#include "database/mappers/securitymanagement/tests/SecurityObjectsFixture.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::UserStateUpdateStatement;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr std::uint64_t kUserMissing = 0x400000026;

class CUserStateTest : public CSecurityObjectsTest
{
protected:
    using State = Mapper::ConsoleUserState;

    // The offset of -90 and the true flag differ from the defaults 0 and false, so a field lost on
    // the way shows up in a comparison; valueLength drives the size of the serialized message.
    static State MakeState(const std::string& locale, std::size_t valueLength)
    {
        State state;
        state.set_locale(locale);
        state.set_consoletimezoneoffsetminutes(-90);
        state.set_consoletimezonedaylightsaving(true);
        auto* pair = state.add_remembereduistate();
        pair->set_key("dashboard");
        pair->set_value(std::string(valueLength, 'v'));
        return state;
    }

    Identification Set(const std::string& user, const State& state, const std::string& acting)
    {
        Identification stored;
        m_mapper->SetUserState(acting, Id(user), state, stored);
        return stored;
    }

    // The state passed in is the message the mapper writes into, so a caller can hand over one
    // with old content to see whether it is replaced.
    State Get(const std::string& user, const std::string& acting, State state = {})
    {
        Identification identification;
        m_mapper->GetUserState(acting, ProtoUuid(user), identification, state);
        EXPECT_EQ(identification.uuid().uuid(), user);
        return state;
    }
};

// A user who never stored a state reads one with an empty locale and every
// other field at its default.
TEST_F(CUserStateTest, AStateNeverStoredReadsAsAnEmptyLocale)
{
    const State state = Get(kOperator, kOperator);
    // locale() gives an empty text for an unset field too, so presence is checked on its own; it
    // matters because a state without a locale does not serialize.
    EXPECT_TRUE(state.has_locale());
    EXPECT_EQ(state.locale(), "");
    EXPECT_EQ(state.consoletimezoneoffsetminutes(), 0);
    EXPECT_FALSE(state.consoletimezonedaylightsaving());
    EXPECT_EQ(state.remembereduistate_size(), 0);
}

// A user keeps his own state without any right, of any length: what he
// reads replaces the whole message. The account's version stays as it was.
TEST_F(CUserStateTest, AUsersOwnStateRoundTripsAtAnyLength)
{
    for (const std::size_t length : {std::size_t{8}, std::size_t{40000}})
    {
        SCOPED_TRACE(length);
        const State state = MakeState("cs-CZ", length);
        const Identification stored = Set(kOperator, state, kOperator);
        EXPECT_EQ(stored.uuid().uuid(), kOperator);
        EXPECT_EQ(stored.versionguard(), kSeedGuard);

        // Starts from a message that already holds a locale and one remembered pair. If the read
        // merged instead of replacing, the repeated field would end up with two pairs and the
        // serialized texts would differ.
        const State read = Get(kOperator, kOperator, MakeState("de-DE", 3));
        EXPECT_EQ(read.SerializeAsString(), state.SerializeAsString());
    }
    // Two stores have run by now, and neither may add a change row for the account.
    EXPECT_EQ(
        Committed("SELECT COUNT(*) FROM tbl_static_object_changes WHERE object_uuid = " + Bytes(kOperator)),
        "1");
}

// Another user's state needs read on his account to be read and write to be
// written.
TEST_F(CUserStateTest, AnotherUsersStateNeedsRightsOnHisAccount)
{
    Set(kAdministrator, MakeState("en-US", 4), kAdministrator);
    EXPECT_THAT([&] { Get(kAdministrator, kOperator); },
                ThrowsMessage<CSecurityException>("AuthorizeUser: User " + kOperator +
                                                  " is not authorized to access object " + kAdministrator +
                                                  " for: read"));
    EXPECT_THAT([&] { Set(kAdministrator, MakeState("cs-CZ", 4), kOperator); },
                ThrowsMessage<CSecurityException>(HasSubstr("for: write")));
    Set(kOperator, MakeState("sk-SK", 4), kAdministrator);
    EXPECT_EQ(Get(kOperator, kAdministrator).locale(), "sk-SK");
    // The administrator's own text is still the first one, so neither the refused write nor his
    // write to the operator touched his row.
    EXPECT_EQ(Get(kAdministrator, kAdministrator).locale(), "en-US");
}

TEST_F(CUserStateTest, MissingUsersAndUnreadableStatesAreRefused)
{
    // The missing user acts on himself, so the error is about the account and not about rights on
    // somebody else's.
    const std::string missing = SecurityUuid(881);
    EXPECT_EQ(LocalizedCode([&] { Get(missing, missing); }), kUserMissing);
    EXPECT_EQ(LocalizedCode([&] { Set(missing, MakeState("cs-CZ", 1), missing); }), kUserMissing);
    // Without its locale a state does not serialize.
    EXPECT_THAT([&] { Set(kOperator, State(), kOperator); },
                ThrowsMessage<std::runtime_error>("SetUserState: User state serialization failed"));
    // Written by SQL because Set() only stores what serializes. Both FF bytes have the
    // continuation bit set, so the first field tag never ends and parsing fails.
    Execute("UPDATE tbl_security_users SET user_state = UNHEX('FFFF') WHERE user_uuid = " + Bytes(kOperator));
    EXPECT_THAT([&] { Get(kOperator, kOperator); },
                ThrowsMessage<std::runtime_error>("GetUserState: User state deserialization failed"));
}

// Needs no database, as only the statement text is compared: the table gets the dbo. prefix on SQL
// Server and none on MySQL, while the parameters stay the same.
TEST(UserStateStatementTest, SqlServerFormNamesTheSchema)
{
    EXPECT_EQ(UserStateUpdateStatement(DatabaseType::MSSQL),
              "UPDATE dbo.tbl_security_users SET user_state = :p1<raw> WHERE user_uuid = :p2<raw[16]>");
    EXPECT_EQ(UserStateUpdateStatement(DatabaseType::MySQL),
              "UPDATE tbl_security_users SET user_state = :p1<raw> WHERE user_uuid = :p2<raw[16]>");
}

}  // namespace
}  // namespace Brix::Testing
