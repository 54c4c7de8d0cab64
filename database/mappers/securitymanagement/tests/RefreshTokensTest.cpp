/*
 * Exercises the refresh tokens of the security mapper: writing under a cap of ten per user,
 * listing, deleting, cleaning out old ones, and finding one by its digest together with the
 * context of its user. The fixture tests start from an empty token table, build tokens with
 * Token(), send them through m_mapper and then compare either what the mapper returns or the
 * committed rows, read with SQL of their own. ReadRefreshTokenTest extends that fixture for the
 * lookup by digest. The last test needs no database and compares the statement texts themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/mappers/securitymanagement/RefreshTokenStatements.h"
#include "database/mappers/securitymanagement/SecurityUser.h"
#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ResultRows.h"
#include "infrastructure/utilities/crypto/Tokens.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/security/UserContext.h"
#include "schemas/testing/UtcTimes.h"

namespace Brix::Testing
{
namespace
{

using Brix::Testing::MakeUtcTime;

using namespace Brix::Database::Common::DAL::OdbcOtl;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Database::RefreshTokenData;
using UTCTime = Brix::Common::DataDefinition::Common::UTCTime;
using ::testing::ThrowsMessage;

// The name without a schema, which is how MySQL takes it; the SQL Server statements put "dbo." in
// front.
constexpr const char* kTable = "tbl_authentication_refresh_token_data";

// A day of January 2031 as the database shows it.
std::string Day(int day)
{
    // A day below 10 needs its leading zero to match the database's text: Day(3) is "2031-01-03
    // 00:00:00" and Day(12) is "2031-01-12 00:00:00".
    return "2031-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + " 00:00:00";
}

// Turns the dashed text of a UUID into its 16 bytes, in the order of the text. Byte i comes from
// the hex digits 2i and 2i+1 once the dashes are gone, so a text ending in "13" gives a last byte
// of 0x13. The text must hold 32 hex digits; a brace is not dropped and would make std::stoi
// throw.
std::array<std::uint8_t, 16> UuidBytes(const std::string& text)
{
    const std::string hex = [&]
    {
        std::string digits;
        for (char c : text)
            if (c != '-')
                digits += c;
        return digits;
    }();
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// Gives bytes as digits, so that a failed comparison can be read and the value can be held
// directly against what HEX() returns in SQL.
template <std::size_t N>
std::string Hex(const std::array<std::uint8_t, N>& bytes)
{
    return HexText(std::string(bytes.begin(), bytes.end()));
}

// Writes a time in the layout Day() uses, so times from the mapper can be compared with the texts
// of the database. A year of four digits takes 19 characters and the terminator, well within the
// 32.
std::string TimeText(const UTCTime& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year(), time.month(), time.day(),
                  time.hour(), time.minute(), time.second());
    return text;
}

// Adds an empty token table and token helpers to the security fixture, which brings the seeded
// users, the mapper and the recording audit log.
class RefreshTokensTest : public CSecurityMapperTest
{
protected:
    void SetUp() override
    {
        CSecurityMapperTest::SetUp();
        // The tests of a suite share one database, so tokens left by an earlier test would count
        // towards the cap and change the row counts of the next one.
        Execute(std::string("DELETE FROM ") + kTable);
    }

    // A token of the user expiring on the day of January 2031, with a digest
    // of a new token text, as the security module hands it over.
    static RefreshTokenData Token(const std::string& user, int expirationDay)
    {
        RefreshTokenData token;
        token.userUuid = UuidBytes(user);
        // The session follows from the day: day 5 takes number 905. Tokens of different days
        // therefore differ in their session, while two of the same day share it.
        token.sessionUuid = UuidBytes(SecurityUuid(900 + expirationDay));
        // Hashing a newly generated text gives each call its own digest, even for the same user
        // and day. The tests use this to get digests that no row holds.
        token.tokenHash =
            Brix::Security::Server::GenerateRefreshTokenHash(Brix::Security::Server::GenerateTokenText());
        // A time other than midnight shows whether hours, minutes and seconds survive the way to
        // the database and back.
        token.creationTime = MakeUtcTime(2031, 1, 1, 8, 30, 15);
        token.expirationTime = MakeUtcTime(2031, 1, expirationDay);
        token.locale = "en-US";
        token.connectedFrom = "192.0.2.7";
        token.userAgent = "console/1.0";
        return token;
    }

    // The user's tokens' expiration times, earliest first.
    static std::string Expirations(const std::string& user)
    {
        // Rows come back joined by semicolons, and columns by vertical bars. Tokens of days 5 and
        // 6 give Day(5) + ";" + Day(6), and a user without tokens gives an empty string.
        return Committed(std::string("SELECT expiration_time FROM ") + kTable +
                         " WHERE user_uuid = " + Bytes(user) + " ORDER BY expiration_time");
    }

    static std::string Count() { return Committed(std::string("SELECT COUNT(*) FROM ") + kTable); }
};

// The cap is applied to the stored tokens before the new one is inserted. The tenth latest
// expiration of the user is looked up, and his tokens expiring then or earlier are deleted. Nine
// stored tokens have no tenth, so nothing goes. With days 3 to 12 the tenth latest is 3, which
// goes even when the new token expires on day 2, earlier still. With 3, 3, 5 to 12 the tenth
// latest is 3 as well and both tokens of that day go, so eight stay and the new one makes nine.
TEST_F(RefreshTokensTest, WritingKeepsAtMostTenTokensPerUserDroppingTheEarliestExpiring)
{
    const struct
    {
        const char* name;
        // Expiration days written one after the other before the token under test.
        std::vector<int> stored;
        int written;
        // Expiration days left at the end, in ascending order because Expirations() sorts them.
        std::vector<int> remaining;
    } cases[] = {
        {"nine and one more", {3, 4, 5, 6, 7, 8, 9, 10, 11}, 12, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"ten and one more", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 13, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"an earlier one than the ten",
         {3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         2,
         {2, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"the tenth and ninth latest share a day",
         {3, 3, 5, 6, 7, 8, 9, 10, 11, 12},
         13,
         {5, 6, 7, 8, 9, 10, 11, 12, 13}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // SetUp ran once for the whole test, so each case has to remove the tokens of the one
        // before.
        Execute(std::string("DELETE FROM ") + kTable);
        // Another user's tokens count for him alone.
        m_mapper->WriteRefreshToken(&m_audit, Token(kAdministrator, 1));
        // These writes pass through the cap too. At most ten are made, so no more than nine tokens
        // are stored before any of them, and none is dropped at this stage.
        for (int day : c.stored)
            m_mapper->WriteRefreshToken(&m_audit, Token(kOperator, day));
        m_mapper->WriteRefreshToken(&m_audit, Token(kOperator, c.written));

        std::string expected;
        for (int day : c.remaining)
            expected += (expected.empty() ? "" : ";") + Day(day);
        EXPECT_EQ(Expirations(kOperator), expected);
        EXPECT_EQ(Expirations(kAdministrator), Day(1));
    }
    // The audit log was handed to each write above, yet no call on it is expected, not even for
    // the tokens the cap dropped.
    EXPECT_TRUE(m_audit.calls.empty());
}

// Compares the listing field by field with what was written, then looks at the rows themselves,
// since the flag of the second factor is stored but does not come back in the listing.
TEST_F(RefreshTokensTest, TokensAreListedWithTheirDataAndTheTableHoldsOnlyDigests)
{
    RefreshTokenData first = Token(kOperator, 5);
    first.locale = "de-CH";
    // Two-byte and three-byte UTF-8 sequences come back as written.
    first.userAgent = "Konsole \xC3\xA4\xE2\x82\xAC";
    // Set on the first token alone, so that the check of the rows can tell a stored 1 from a
    // stored 0, while the listing has to say false for both.
    first.twoFactorAuthPerformed = true;
    const RefreshTokenData second = Token(kOperator, 6);
    m_mapper->WriteRefreshToken(nullptr, first);
    m_mapper->WriteRefreshToken(nullptr, second);
    m_mapper->WriteRefreshToken(nullptr, Token(kAdministrator, 7));

    std::vector<RefreshTokenData> tokens = m_mapper->ReadRefreshTokens(kOperator);
    // Has to stop the test on a wrong count, because the loop below pairs tokens by index. Two
    // also means that the administrator's token was left out.
    ASSERT_EQ(tokens.size(), 2u);
    // The statement behind the listing has no ORDER BY, so the tokens are put in order here. The
    // days 5 and 6 differ, which makes the order definite.
    std::sort(tokens.begin(), tokens.end(),
              [](const auto& a, const auto& b) { return a.expirationTime.day() < b.expirationTime.day(); });
    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        const RefreshTokenData& expected = i == 0 ? first : second;
        const RefreshTokenData& read = tokens[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(Hex(read.userUuid), Hex(expected.userUuid));
        EXPECT_EQ(Hex(read.sessionUuid), Hex(expected.sessionUuid));
        EXPECT_EQ(Hex(read.tokenHash), Hex(expected.tokenHash));
        EXPECT_EQ(TimeText(read.creationTime), "2031-01-01 08:30:15");
        EXPECT_EQ(TimeText(read.expirationTime), TimeText(expected.expirationTime));
        EXPECT_EQ(read.locale, expected.locale);
        EXPECT_EQ(read.connectedFrom, expected.connectedFrom);
        EXPECT_EQ(read.userAgent, expected.userAgent);
        // The list never tells whether a second factor was passed.
        EXPECT_FALSE(read.twoFactorAuthPerformed);
    }
    // A user without tokens gives an empty list and not an error.
    EXPECT_TRUE(m_mapper->ReadRefreshTokens(SecurityUuid(77)).empty());

    // Each row keeps the 32-byte digest and the flag of its log-in.
    EXPECT_EQ(
        Committed(std::string("SELECT HEX(token_hash), LENGTH(token_hash), two_factor_auth_performed FROM ") +
                  kTable + " WHERE user_uuid = " + Bytes(kOperator) + " ORDER BY expiration_time"),
        Hex(first.tokenHash) + "|32|1;" + Hex(second.tokenHash) + "|32|0");
}

// The texts are bound to buffers of 32 characters for the locale and 1024 for the other two, and
// the terminator takes one place. A locale of 31 characters therefore fits and one of 32 does not;
// for the address the limit lies between 1023 and 1024. A text that is too long is not cut off:
// the write throws and the table stays as it was.
TEST_F(RefreshTokensTest, TextsLongerThanTheirColumnsFailTheWholeWrite)
{
    const struct
    {
        const char* name;
        // Pointer to the member the case fills, so that one loop can serve all three columns.
        std::string RefreshTokenData::*field;
        std::size_t length;
        bool stored;
    } cases[] = {
        {"locale of 31", &RefreshTokenData::locale, 31, true},
        {"locale of 32", &RefreshTokenData::locale, 32, false},
        {"connected-from of 1023", &RefreshTokenData::connectedFrom, 1023, true},
        {"connected-from of 1024", &RefreshTokenData::connectedFrom, 1024, false},
        {"user agent of 1024", &RefreshTokenData::userAgent, 1024, false},
    };
    // The two possible results when ten tokens of days 3 to 12 are stored and one of day 20 is
    // written: "before" is the unchanged list of 3 to 12, and "capped" is 4 to 12 followed by 20,
    // with day 3 dropped by the cap.
    std::string before, capped;
    for (int day = 3; day <= 12; ++day)
    {
        before += (before.empty() ? "" : ";") + Day(day);
        if (day > 3)
            capped += Day(day) + ";";
    }
    capped += Day(20);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Execute(std::string("DELETE FROM ") + kTable);
        for (int day = 3; day <= 12; ++day)
            m_mapper->WriteRefreshToken(nullptr, Token(kOperator, day));
        RefreshTokenData token = Token(kOperator, 20);
        // Replaces the chosen text alone; the others keep their short values, so a failure can
        // only come from this column.
        token.*c.field = std::string(c.length, 'x');
        if (c.stored)
        {
            m_mapper->WriteRefreshToken(nullptr, token);
            EXPECT_EQ(Expirations(kOperator), capped);
        }
        else
        {
            // The cap's deletion of the earliest token goes back with it.
            EXPECT_THAT([&] { m_mapper->WriteRefreshToken(nullptr, token); },
                        ThrowsMessage<Brix::Common::Database::CDatabaseException>(
                            ::testing::HasSubstr("Input string value is too large to fit into the buffer")));
            EXPECT_EQ(Expirations(kOperator), before);
        }
    }
}

// A row is deleted when both the user and the digest match. The first two calls miss on the digest
// among the operator's rows and leave all three tokens, and neither of them is an error.
TEST_F(RefreshTokensTest, DeletingTakesTheOneTokenOfTheUser)
{
    const RefreshTokenData mine = Token(kOperator, 5);
    const RefreshTokenData other = Token(kOperator, 6);
    const RefreshTokenData administrators = Token(kAdministrator, 7);
    for (const auto& token : {mine, other, administrators})
        m_mapper->WriteRefreshToken(nullptr, token);

    // Another user's digest, or one that matches nothing, deletes nothing.
    m_mapper->DeleteRefreshToken(nullptr, kOperator, administrators.tokenHash);
    // Token() makes a new digest here and its token is not written, so no row of any user holds
    // it.
    m_mapper->DeleteRefreshToken(nullptr, kOperator, Token(kOperator, 8).tokenHash);
    EXPECT_EQ(Count(), "3");

    m_mapper->DeleteRefreshToken(nullptr, kOperator, mine.tokenHash);
    EXPECT_EQ(Expirations(kOperator), Day(6));
    EXPECT_EQ(Expirations(kAdministrator), Day(7));
    // Braces and missing dashes name the same user.
    std::string braced = "{" + kOperator + "}";
    // Drops the four dashes from the braced text, 38 characters becoming 34, and the mapper still
    // has to find the operator's remaining token.
    braced.erase(std::remove(braced.begin(), braced.end(), '-'), braced.end());
    m_mapper->DeleteRefreshToken(nullptr, braced, other.tokenHash);
    EXPECT_EQ(Expirations(kOperator), "");
    EXPECT_TRUE(m_audit.calls.empty());
}

// Both methods that take the user as text have to refuse a malformed one with the same message.
// Positions count from zero and include an opening brace: a text of 35 characters ends at position
// 35, while a brace and 36 characters end at 37, where the closing brace was due.
TEST_F(RefreshTokensTest, UserUuidTextsThatDoNotParseAreRefused)
{
    m_mapper->WriteRefreshToken(nullptr, Token(kOperator, 5));
    // Not the stored token but another with its own digest; the deletes are expected to fail on
    // the text of the user whatever digest goes with it.
    const RefreshTokenData token = Token(kOperator, 5);
    const struct
    {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Invalid UUID string at position 0: unexpected end of input"},
        {kOperator.substr(0, 35), "Invalid UUID string at position 35: unexpected end of input"},
        {"00000000-0000-0000-0000-00000000001g", "Invalid UUID string at position 35: hex digit expected"},
        {"00000000-0000-0000+0000-000000000012", "Invalid UUID string at position 18: dash expected"},
        {"{" + kOperator, "Invalid UUID string at position 37: unexpected end of input"},
        {"{" + kOperator + ")", "Invalid UUID string at position 37: closing brace expected"},
        {kOperator + "0", "Invalid UUID string at position 36: unexpected extra input"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { m_mapper->ReadRefreshTokens(c.text); },
                    ThrowsMessage<std::runtime_error>(c.message));
        EXPECT_THAT([&] { m_mapper->DeleteRefreshToken(nullptr, c.text, token.tokenHash); },
                    ThrowsMessage<std::runtime_error>(c.message));
    }
    // The row written at the start has outlasted all fourteen refused calls, two for each of the
    // seven texts.
    EXPECT_EQ(Count(), "1");
}

// The limit itself is excluded, and the users make no difference. With a limit of January 10 at
// midnight, the operator's token of 23:59:59 the day before and the administrator's of January 3
// go, while those expiring exactly at midnight and one second later stay.
TEST_F(RefreshTokensTest, CleaningDeletesTokensExpiredBeforeTheLimit)
{
    RefreshTokenData justBefore = Token(kOperator, 10);
    justBefore.expirationTime = MakeUtcTime(2031, 1, 9, 23, 59, 59);
    m_mapper->WriteRefreshToken(nullptr, justBefore);
    m_mapper->WriteRefreshToken(nullptr, Token(kAdministrator, 3));
    m_mapper->WriteRefreshToken(nullptr, Token(kOperator, 10));
    RefreshTokenData justAfter = Token(kOperator, 10);
    justAfter.expirationTime = MakeUtcTime(2031, 1, 10, 0, 0, 1);
    m_mapper->WriteRefreshToken(nullptr, justAfter);

    m_mapper->CleanOutdatedSecurityTokens(MakeUtcTime(2031, 1, 10));
    EXPECT_EQ(Committed(std::string("SELECT expiration_time FROM ") + kTable + " ORDER BY 1"),
              Day(10) + ";2031-01-10 00:00:01");
}

// Adds the lookup by digest, which answers with a flag and fills two outputs, a token and a user
// context.
class ReadRefreshTokenTest : public RefreshTokensTest
{
protected:
    // The token read, or none; the context's user as "uuid|name|domain".
    struct Read
    {
        bool found = false;
        RefreshTokenData token;
        Mapper::UserContextPtr context;
    };

    // Starts from a default token and a null context, so what they hold afterwards came from the
    // mapper. The tests of failed lookups call the mapper directly, because they need outputs of
    // their own to look at.
    Read ReadToken(const Mapper::TokenDigest& digest)
    {
        Read read;
        read.found = m_mapper->ReadRefreshToken(&m_audit, digest, read.token, read.context);
        return read;
    }

    // Uses the context without checking it, so a test has to make sure first that the token was
    // found. The seeded operator gives his UUID followed by "|operator|native".
    static std::string UserText(const Mapper::UserContextPtr& context)
    {
        const auto user = context->GetUser();
        return user->GetUuid() + "|" + user->GetName() + "|" + (user->IsDomainUser() ? "domain" : "native");
    }
};

TEST_F(ReadRefreshTokenTest, TokenOfADigestComesWithItsUsersContext)
{
    // An expired token is read as well: refusing it is the caller's part.
    RefreshTokenData written = Token(kOperator, 5);
    written.expirationTime = MakeUtcTime(2001, 2, 3, 4, 5, 6);
    written.twoFactorAuthPerformed = true;
    m_mapper->WriteRefreshToken(nullptr, written);
    // A second token of the same user makes sure that the row is chosen by its digest and not by
    // its user.
    m_mapper->WriteRefreshToken(nullptr, Token(kOperator, 6));

    const Read read = ReadToken(written.tokenHash);
    ASSERT_TRUE(read.found);
    EXPECT_EQ(Hex(read.token.userUuid), Hex(written.userUuid));
    EXPECT_EQ(Hex(read.token.sessionUuid), Hex(written.sessionUuid));
    EXPECT_EQ(Hex(read.token.tokenHash), Hex(written.tokenHash));
    EXPECT_EQ(TimeText(read.token.creationTime), TimeText(written.creationTime));
    EXPECT_EQ(TimeText(read.token.expirationTime), "2001-02-03 04:05:06");
    EXPECT_EQ(read.token.locale, written.locale);
    EXPECT_EQ(read.token.connectedFrom, written.connectedFrom);
    EXPECT_EQ(read.token.userAgent, written.userAgent);
    EXPECT_TRUE(read.token.twoFactorAuthPerformed);
    ASSERT_NE(read.context, nullptr);
    EXPECT_EQ(UserText(read.context), kOperator + "|operator|native");
    // The context answers from the access lists: the operator reads Office only.
    EXPECT_TRUE(read.context->IsAuthorized(kOffice, 0));
    EXPECT_FALSE(read.context->IsAuthorized(kLab, 0));
    // Reading changes nothing.
    EXPECT_EQ(Count(), "2");
}

// Two-factor counts for the context when the log-in passed it and the stored user still has it
// enabled; of the four cases only the first has both. The flag of the token itself keeps the value
// of the log-in in each case, and the user's native column decides between "native" and "domain".
TEST_F(ReadRefreshTokenTest, UserFlagsFollowTheStoredUserAndTheTokensLogIn)
{
    const struct
    {
        int native;
        bool secondFactorPassed;
        int twoFactorEnabled;
        const char* kind;
        bool twoFactor;
    } cases[] = {
        {1, true, 1, "native", true},
        // Switched off after the token was issued: the passed factor no longer counts.
        {1, true, 0, "native", false},
        {1, false, 1, "native", false},
        {0, false, 0, "domain", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.native) + std::to_string(c.secondFactorPassed) +
                     std::to_string(c.twoFactorEnabled));
        // The tokens of the earlier cases stay in the table with the same user and day, and the
        // new digest is what tells this one apart. Four tokens do not reach the cap.
        RefreshTokenData token = Token(kOperator, 6);
        token.twoFactorAuthPerformed = c.secondFactorPassed;
        m_mapper->WriteRefreshToken(nullptr, token);
        // Changed after the token was written, so the lookup has to take these settings from the
        // user's row at the time of reading.
        Execute("UPDATE tbl_security_users SET native = " + std::to_string(c.native) +
                ", two_factor_auth_enabled = " + std::to_string(c.twoFactorEnabled) +
                " WHERE user_uuid = " + Bytes(kOperator));

        const Read read = ReadToken(token.tokenHash);
        ASSERT_TRUE(read.found);
        EXPECT_EQ(read.token.twoFactorAuthPerformed, c.secondFactorPassed);
        EXPECT_EQ(UserText(read.context), kOperator + "|operator|" + c.kind);
        // IsTwoFactorEnabled() is reached through the concrete user type. A failed cast gives
        // null, and the check below stops the test before it is used.
        const auto user = std::dynamic_pointer_cast<Mapper::CUser>(read.context->GetUser());
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->IsTwoFactorEnabled(), c.twoFactor);
    }
}

// Reading a token has to supply the access rows of a user who has none yet. He is added after the
// fixture has built its access list, is shown to have no rows, and has one after the lookup.
TEST_F(ReadRefreshTokenTest, UserWithoutAccessListRowsGetsThemWhenHisTokenIsRead)
{
    // A third console user in the operators' group, placed in Office, known
    // to the hierarchies but not yet among the users of the access list.
    const std::string auditor = SecurityUuid(13);
    const auto uuid = [](const std::string& text) { return boost::uuids::string_generator()(text); };
    CAccessSeed seed;
    seed.users = {{13, uuid(auditor), "auditor", {}}};
    // Type 20 with subtype 1 is a native user, as in the fixture's own seed, but he is placed
    // under Office where the seeded users sit under the root group.
    seed.placements = {{13, uuid(auditor), 20, 1, kOfficeId, uuid(kOffice)}};
    {
        // Written over a connection of its own and committed, so that the mapper's pooled
        // connections can see the rows.
        otl_connect connection;
        connection.rlogon(s_db->Cs().c_str(), 0);
        seed.Write(connection);
        connection.commit();
        connection.logoff();
    }
    // The id row and the change-log row are added by hand next to the seed, as the fixture does
    // for its own objects, with the same id 13 and the seed guard.
    Execute("INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (13, " + Bytes(auditor) + ")");
    Execute(
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type) "
        "VALUES (" +
        Bytes(auditor) + ", " + std::to_string(kSeedGuard) + ", 1, 20)");
    // Membership of the operators' group is what gives him the operator permission set, through
    // the assignment the fixture seeded.
    Execute(
        "INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, user_uuid) "
        "VALUES (" +
        Bytes(SecurityUuid(113)) + ", " + std::to_string(kOperatorsGroupId) + ", " + Bytes(kOperatorsGroup) +
        ", 13, " + Bytes(auditor) + ")");
    m_mapper->InitializeAcl();
    // Like every operator he reads the objects placed in Office: himself.
    const std::string aclRows =
        "SELECT HEX(object_uuid), read_access, write_access FROM tbl_objects_acl WHERE "
        "user_uuid = " +
        Bytes(auditor);
    // Secures the premise of the test: with no rows at this point, the one found at the end must
    // come from reading the token.
    ASSERT_EQ(Committed(aclRows), "");

    const RefreshTokenData token = Token(auditor, 5);
    m_mapper->WriteRefreshToken(nullptr, token);
    const Read read = ReadToken(token.tokenHash);
    ASSERT_TRUE(read.found);
    EXPECT_EQ(UserText(read.context), auditor + "|auditor|native");
    // Read access without write access, in line with the operator permission set, whose seeded
    // rows all have write switched off.
    EXPECT_EQ(Committed(aclRows), Hex(UuidBytes(auditor)) + "|1|0");
}

// An unknown digest is answered with false and not with an exception. Both outputs hold
// recognisable values beforehand, so that overwriting them, even with empty ones, would show.
TEST_F(ReadRefreshTokenTest, UnknownDigestLeavesTheOutputsAlone)
{
    m_mapper->WriteRefreshToken(nullptr, Token(kOperator, 5));
    RefreshTokenData token = Token(kAdministrator, 9);
    auto context = std::make_shared<Brix::Common::Security::CUserContext>();
    // A second pointer to the same context; the comparison after the call shows that it was not
    // exchanged for another object.
    const auto before = context;
    EXPECT_FALSE(m_mapper->ReadRefreshToken(&m_audit, Token(kOperator, 6).tokenHash, token, context));
    EXPECT_EQ(context, before);
    EXPECT_EQ(Hex(token.userUuid), Hex(UuidBytes(kAdministrator)));
    EXPECT_EQ(TimeText(token.expirationTime), Day(9));
}

// Covers a user without a row and one marked as removed. Writing a token does not check its user,
// so both tokens can be stored, but the lookup throws for them instead of returning false, and the
// context stays null.
TEST_F(ReadRefreshTokenTest, TokenOfAMissingOrRemovedUserIsRefused)
{
    const RefreshTokenData stranger = Token(SecurityUuid(77), 5);
    const RefreshTokenData removed = Token(kOperator, 6);
    m_mapper->WriteRefreshToken(nullptr, stranger);
    m_mapper->WriteRefreshToken(nullptr, removed);
    Execute("UPDATE tbl_security_users SET removed = 1 WHERE user_uuid = " + Bytes(kOperator));
    for (const auto* token : {&stranger, &removed})
    {
        RefreshTokenData out;
        Mapper::UserContextPtr context;
        EXPECT_THAT(
            [&] { m_mapper->ReadRefreshToken(&m_audit, token->tokenHash, out, context); },
            ThrowsMessage<std::runtime_error>("CSecurityManagementMapper::ReadRefreshToken: Unknown user."));
        EXPECT_EQ(context, nullptr);
    }
    // The rows stay until they expire.
    EXPECT_EQ(Count(), "2");
}

// The fixture runs on MySQL, so the SQL Server forms are held here by their whole text. The
// placeholders carry the type and size of each bound value, which makes a changed buffer size fail
// this test too.
TEST(RefreshTokenStatementsTest, SqlServerFormsNameTheTableWithItsSchema)
{
    const CRefreshTokenStatements statements = GetRefreshTokenStatements(DatabaseType::MSSQL);
    const std::string table = "dbo.tbl_authentication_refresh_token_data";
    const struct
    {
        // A reference is enough, since the statements object is declared before the cases and
        // outlives them.
        const std::string& statement;
        std::string expected;
    } cases[] = {
        {statements.capQuery,
         "SELECT expiration_time FROM " + table +
             " WHERE user_uuid = :p1<raw[16]> ORDER BY expiration_time DESC OFFSET 9 ROWS "
             "FETCH FIRST 1 ROWS ONLY"},
        {statements.capDelete,
         "DELETE FROM " + table + " WHERE user_uuid = :p1<raw[16]> AND expiration_time <= :p2<timestamp>"},
        {statements.insert,
         "INSERT INTO " + table +
             " (user_uuid, session_uuid, token_hash, creation_time, expiration_time, locale, "
             "connected_from, user_agent, two_factor_auth_performed)  VALUES (:p1<raw[16]>, "
             ":p2<raw[16]>, :p3<raw[32]>, :p4<timestamp>, :p5<timestamp>, :p6<char[32]>, "
             ":p7<char[1024]>, :p8<char[1024]>, :p9<int>)"},
        {statements.deleteOne,
         "DELETE FROM " + table + " WHERE user_uuid=:p1<raw[16]> AND token_hash=:p2<raw[32]>"},
        {statements.deleteOutdated, "DELETE FROM " + table + " WHERE expiration_time < :p1<timestamp>"},
        {statements.selectByUser,
         "SELECT session_uuid, token_hash, creation_time, expiration_time, locale, "
         "connected_from, user_agent FROM " +
             table + " WHERE user_uuid=:p1<raw[16]>"},
        {statements.selectByHash,
         "SELECT user_uuid, session_uuid, creation_time, expiration_time, locale, "
         "connected_from, user_agent, two_factor_auth_performed FROM " +
             table + " WHERE token_hash=:p1<raw[32]>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.statement, c.expected);
    // MySQL takes the tenth row with LIMIT and the table without schema.
    EXPECT_THAT(
        GetRefreshTokenStatements(DatabaseType::MySQL).capQuery,
        ::testing::EndsWith("FROM tbl_authentication_refresh_token_data WHERE user_uuid = :p1<raw[16]> "
                            "ORDER BY expiration_time DESC LIMIT 9,1"));
}

}  // namespace
}  // namespace Brix::Testing
