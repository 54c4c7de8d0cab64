/*
 * Checks what a native log-in returns, stores and logs, from the plain success through refusals
 * and hash upgrades to the second factor. Each test arranges the operator's row with StorePassword
 * and UpdateUser, logs in through the fixture, and then compares the context or refusal text with
 * the rows, audit entries and factor calls left behind. Tests that loop over cases call SetUp
 * again for each one, so a case starts from the seed and not from its predecessor's changes. The
 * fixture's TearDown adds its own search for secrets after every test.
 */
#include <functional>
#include <string>
#include <vector>

#include "database/mappers/securitymanagement/tests/LogInFixture.h"
#include "database/module/BuiltInAccounts.h"
#include "database/testing/UuidLiteral.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "infrastructure/utilities/crypto/Pbkdf2.h"
#include "kernel/module/security/User.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Library::CPasswordHashRecord;

// Both texts have the form that Refusal builds, with the identifier in decimal: 0x300000001
// becomes 12884901889.
const std::string kLoginFailed =
    "AuthenticateNativeUser: Native user login failed kind=1 id=" + std::to_string(0x300000001ull);
const std::string kMustChange =
    "AuthenticateNativeUser: User must change password kind=2 id=" + std::to_string(0x300000002ull);

TEST_F(CLogInTest, RightPasswordGivesTheUsersContextAndNamesHimInTheAudit)
{
    // Taken before the log-in, so the comparison at the end would show a rewrite of the hash or
    // salt.
    const auto stored = StoredPassword(kOperator);
    const auto context = LogIn("operator", OperatorPassword());

    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->GetUser(), nullptr);
    EXPECT_EQ(context->GetUser()->GetUuid(), kOperator);
    EXPECT_EQ(context->GetUser()->GetName(), "operator");
    EXPECT_FALSE(context->GetUser()->IsDomainUser());
    EXPECT_FALSE(context->GetUser()->IsInvalidated());
    EXPECT_TRUE(context->GetUser()->IsAuthorized(kOffice, 0));
    // LogIn adds this one entry itself; the log-in fills in target and user and appends no second
    // entry.
    ASSERT_EQ(m_audit.entries.size(), 1u);
    EXPECT_EQ(m_audit.entries[0].target, kOperator);
    EXPECT_EQ(m_audit.entries[0].user, kOperator);
    EXPECT_FALSE(m_audit.failuresOnly);
    EXPECT_EQ(m_factor->checks, 0) << "no second factor is asked of a user without one";
    // A hash in the current form stays as stored.
    EXPECT_EQ(StoredPassword(kOperator), stored);
}

// Every refusal before the expiry check gives one answer, whatever the
// cause, and stores nothing.
TEST_F(CLogInTest, UnknownSharedRemovedDisabledWrongAndOverlongAllFailAlike)
{
    // The case below stores a record made from this very password, so the refusal cannot come from
    // a mismatch.
    const std::string overlong(1025, 'p');
    // Run from within a case, after SetUp, because the accounts must be added to the freshly
    // seeded tables.
    const auto addBuiltInAccounts = []
    {
        for (const auto& statement : Brix::Database::Database::BuiltInAccountStatements(
                 Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL))
            Execute(statement);
    };
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::string login;
        std::string password;
    };
    const std::vector<Case> cases{
        {"unknown login", [] {}, "nobody", OperatorPassword()},
        {"wrong password", [] {}, "operator", RandomPassword()},
        {"disabled account", [] { UpdateUser(kOperator, "disabled = 1"); }, "operator", OperatorPassword()},
        {"removed account", [] { UpdateUser(kOperator, "removed = 1"); }, "operator", OperatorPassword()},
        {"login of two native users",
         []
         {
             // A second native row with the same login makes "operator" ambiguous, and the right
             // password must not settle which of the two is meant.
             Execute("INSERT INTO tbl_security_users (user_id, user_uuid, user_login, native) VALUES (99, " +
                     UuidLiteral(SecurityUuid(99)) + ", 'operator', 1)");
         },
         "operator", OperatorPassword()},
        {"1,025-byte password that is right",
         [&]
         {
             CPasswordHashRecord record("", "");
             record.SetPassword(overlong);
             const auto [text, salt] = record.Serialize();
             StorePassword(kOperator, text, salt);
         },
         "operator", overlong},
        // The server's own account has no password hash: no password opens it.
        {"built-in system user, no password", addBuiltInAccounts, "system", ""},
        {"built-in system user, a password", addBuiltInAccounts, "system", RandomPassword()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange();
        // Counted after the arrangement, so that only a change recorded by the log-in itself would
        // alter the number.
        const std::string before = Committed("SELECT COUNT(*) FROM tbl_static_object_changes");
        EXPECT_EQ(Refusal([&] { LogIn(c.login, c.password); }), kLoginFailed);
        EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes"), before);
        // The refusal comes before the second factor is prepared, so a caller cannot tell from a
        // factor request that the password was right.
        EXPECT_TRUE(m_preparedTypes.empty());
    }
}

TEST_F(CLogInTest, PasswordToChangeOrExpiredGivesKindTwoAndKeepsAnOldHash)
{
    // An old-form hash makes a rewrite visible: the password is right, yet a log-in refused for
    // expiry must leave these 20 bytes as they are.
    const std::string legacy = Pbkdf2Sha1(OperatorPassword(), "salt-of-twenty-bytes", 1000, 20);
    // The last two rows bracket the expiry rule: 0 days with a change two seconds ago is already
    // over, and 30 days with a change 31 days ago ended one day ago.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"change on next log-on", "change_password_on_next_logon = 1"},
        {"no days to live, set two seconds ago",
         "password_expiration_interval_in_days = 0, password_change_timestamp = UTC_TIMESTAMP() - "
         "INTERVAL 2 SECOND"},
        {"expired a day ago",
         "password_expiration_interval_in_days = 30, password_change_timestamp = UTC_TIMESTAMP() - "
         "INTERVAL 31 DAY"},
    };
    for (const auto& [name, assignments] : cases)
    {
        SCOPED_TRACE(name);
        SetUp();
        StorePassword(kOperator, legacy, "salt-of-twenty-bytes");
        UpdateUser(kOperator, assignments);
        EXPECT_EQ(Refusal([&] { LogIn("operator", OperatorPassword()); }), kMustChange);
        EXPECT_EQ(StoredPassword(kOperator).first, legacy);
    }
}

// Hashes of earlier versions still log in, and the log-in rewrites them in
// the current form with a new salt.
TEST_F(CLogInTest, StoredTwentyAndThirtyTwoByteHashesLogInAndAreRewritten)
{
    const std::string salt = "an older salt";
    // Both hashes are raw bytes without a record around them, so the stored value itself names
    // neither algorithm nor iteration count.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"20 bytes, SHA-1, 1000 iterations", Pbkdf2Sha1(OperatorPassword(), salt, 1000, 20)},
        {"32 bytes, SHA-256, 100000 iterations", Pbkdf2Sha256(OperatorPassword(), salt, 100000, 32)},
    };
    for (const auto& [name, hash] : cases)
    {
        SCOPED_TRACE(name);
        SetUp();
        StorePassword(kOperator, hash, salt);
        ASSERT_NE(LogIn("operator", OperatorPassword()), nullptr);

        const auto [text, newSalt] = StoredPassword(kOperator);
        // The rewritten value is a text record that names its algorithm and iteration count,
        // unlike the bare bytes stored above.
        EXPECT_NE(text.find("\"pbkdf2_sha256\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"310000\""), std::string::npos) << text;
        EXPECT_EQ(text.find("history"), std::string::npos) << text;
        EXPECT_EQ(newSalt.size(), CPasswordHashRecord::kSaltLength);
        // Reading the record back with its new salt proves that the rewrite still belongs to the
        // same password.
        const CPasswordHashRecord rewritten(text, newSalt);
        EXPECT_TRUE(rewritten.Verify(OperatorPassword()));
        // The rewrite is a change of the user in his own name.
        EXPECT_EQ(Committed("SELECT object_version FROM tbl_static_object_changes WHERE object_uuid = " +
                            UuidLiteral(kOperator)),
                  "2");
    }
}

// A pending second factor commits what the factor changed but gives no
// context, keeps an old hash, and drops the request's success entry.
TEST_F(CLogInTest, PendingSecondFactorStoresTheRegistrationWithoutContext)
{
    const std::string legacy = Pbkdf2Sha1(OperatorPassword(), "old", 1000, 20);
    StorePassword(kOperator, legacy, "old");
    UpdateUser(kOperator,
               "two_factor_auth_enabled = 1, two_factor_auth_type = 1, user_phone = '555-0100', "
               "two_factor_auth_app_link = 'link-a'");
    // The factor refuses and changes its registration in the same check, so the test can tell the
    // stored change from the missing context.
    m_factor->pass = false;
    m_factor->change = true;
    m_factor->newPhone = "555-0199";
    // Any nonzero value would do: the column read below holds 1, not 7, so the lock is stored as a
    // flag.
    m_factor->newLocked = 7;
    m_factor->newAppLink = "link-b";
    m_factor->newState = "registration-b";

    EXPECT_EQ(LogIn("operator", OperatorPassword()), nullptr);

    // The type asked for is the one in the user's row, two_factor_auth_type = 1.
    EXPECT_EQ(m_preparedTypes, std::vector<std::int32_t>{1});
    EXPECT_EQ(m_factor->checks, 1);
    // The last field is empty because the row was given no state.
    EXPECT_EQ(m_factor->seen, "operator|555-0100|0|link-a|");
    EXPECT_TRUE(m_audit.failuresOnly);
    EXPECT_EQ(UserColumn(kOperator,
                         "CONCAT(user_phone, '|', two_factor_auth_is_locked, '|', "
                         "two_factor_auth_app_link)"),
              "555-0199|1|link-b");
    // The password was right, but the upgrade waits until the log-in is complete.
    EXPECT_EQ(StoredPassword(kOperator).first, legacy);

    // Asked again, the factor sees what was stored, state included.
    m_factor->pass = true;
    // With no further change, the second check leaves the registration as the first one stored it.
    m_factor->change = false;
    const auto context = LogIn("operator", OperatorPassword());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(m_factor->seen, "operator|555-0199|1|link-b|registration-b");
    // Now that the factor has passed, the same password brings the upgrade that was held back.
    EXPECT_NE(StoredPassword(kOperator).first, legacy);
}

// A session the caller already holds for the user answers for the second
// factor; another user's session does not.
TEST_F(CLogInTest, CurrentSessionOfTheSameUserSkipsTheSecondFactor)
{
    // Only the operator gets a second factor; the administrator's log-in further down adds nothing
    // to the count of checks.
    UpdateUser(kOperator, "two_factor_auth_enabled = 1, two_factor_auth_type = 1");
    const auto first = LogIn("operator", OperatorPassword());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_factor->checks, 1);

    // The factor would pass here too, so it is the unchanged count, not the context, that shows it
    // was skipped.
    const auto again = LogIn("operator", OperatorPassword(), first->GetUser());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(m_factor->checks, 1);
    EXPECT_EQ(m_factor->seen, "operator||0||") << "the registration is still handed over";

    const auto administrator = LogIn("Administrator", AdministratorPassword());
    ASSERT_NE(administrator, nullptr);
    // Had the administrator's session been accepted, this log-in would give a context; the null
    // result and the second check show that the factor was asked.
    m_factor->pass = false;
    EXPECT_EQ(LogIn("operator", OperatorPassword(), administrator->GetUser()), nullptr);
    EXPECT_EQ(m_factor->checks, 2);
}

// No password, key or stored hash reaches any trace-log scope or the audit
// log while users log in, fail and upgrade their hashes.
TEST_F(CLogInTest, NoPasswordOrHashReachesTheLogs)
{
    const std::string wrong = RandomPassword();
    const std::string salt = "an older salt";
    // The log-in below replaces this hash, so TearDown, which reads the stored row at the end,
    // would not search for it; the list below names it.
    const std::string legacy = Pbkdf2Sha256(OperatorPassword(), salt, 100000, 32);
    StorePassword(kOperator, legacy, salt);
    // A second watch beside the fixture's, recording only from here on.
    CTraceWatch watch;

    ASSERT_NE(LogIn("operator", OperatorPassword()), nullptr);
    EXPECT_EQ(Refusal([&] { LogIn("operator", wrong); }), kLoginFailed);
    EXPECT_EQ(Refusal([&] { LogIn("nobody", wrong); }), kLoginFailed);

    // Read after the upgrade, so the search covers the new record and salt as well as the old
    // hash.
    const auto [text, newSalt] = StoredPassword(kOperator);
    const CPasswordHashRecord current(text, newSalt);
    // The hash is listed apart from the record text, so a line that holds the hash alone is found
    // too.
    const std::vector<std::string> secrets{OperatorPassword(), wrong, legacy,
                                           current.GetHash(),  text,  newSalt};
    EXPECT_FALSE(watch.ContainsAny(secrets));
    for (const auto& secret : secrets)
        EXPECT_EQ(m_audit.AllText().find(secret), std::string::npos);
}

}  // namespace
}  // namespace Brix::Testing
