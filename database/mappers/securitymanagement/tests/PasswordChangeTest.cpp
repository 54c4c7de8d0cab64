/*
 * Exercises the mapper's change of a native user's password on both of its paths: by
 * identification with an empty login, and by login. Change in the fixture class runs the call, and
 * OperatorLogsInWith then checks the stored hash to see which password is in force. The tests
 * cover who must give the old password, which earlier passwords are refused, and how a pending
 * second factor holds the change back. Refusals are compared as complete texts with kind and id.
 */
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "database/mappers/securitymanagement/tests/LogInFixture.h"
#include "database/testing/UuidLiteral.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "infrastructure/utilities/crypto/Pbkdf2.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Library::CPasswordHashRecord;
using Brix::Common::Library::EncodeBase64;

// Builds the text that Refusal gives for a rejected change. The id appears in decimal there, so
// 0x300000003 reads as 12884901891.
std::string Refused(const std::string& text)
{
    return text + " kind=1 id=" + std::to_string(0x300000003ull);
}

// Reuse is reported with a kind and id of its own, unlike the refusals built by Refused, so a test
// can tell it from a bad password.
const std::string kReused = "ChangeNativeUserPassword: Attempt to reuse previous password kind=4 id=" +
                            std::to_string(0x400000033ull);

class CPasswordChangeTest : public CLogInTest
{
protected:
    /// Changes the user's password on behalf of `acting`; the stored
    /// identification comes back.
    Identification Change(const std::string& acting, const Identification& user, const std::string& login,
                          const std::string& oldPassword, const std::string& newPassword)
    {
        // Both passwords are noted before the call, so they are on the list even when the change
        // throws.
        m_secrets.push_back(oldPassword);
        m_secrets.push_back(newPassword);
        m_audit.AddLog(1, "", 2, "");
        Identification stored;
        m_mapper->ChangeNativeUserPassword(&m_audit, acting, user, login, oldPassword, newPassword, m_holder,
                                           Prepare(), stored);
        return stored;
    }

    /// Whether the password logs the operator in now.
    bool OperatorLogsInWith(const std::string& password)
    {
        // Reads hash and salt from the database each time and verifies against them directly. No
        // login takes place, so the answer does not depend on a second factor or on password
        // expiry.
        const auto [text, salt] = StoredPassword(kOperator);
        return CPasswordHashRecord(text, salt).Verify(password);
    }
};

TEST_F(CPasswordChangeTest, OwnChangeNeedsTheOldPasswordAndRenewsThePassword)
{
    // Starts from a set flag and an old timestamp, so that the "0|1" expected later can only come
    // from the change itself.
    UpdateUser(kOperator,
               "change_password_on_next_logon = 1, password_change_timestamp = '2020-01-01 00:00:00'");
    const std::string fresh = RandomPassword();

    EXPECT_EQ(Refusal([&] { Change(kOperator, Id(kOperator, kSeedGuard), "", RandomPassword(), fresh); }),
              Refused("ChangeNativeUserPassword: actual password validation failed."));
    EXPECT_TRUE(OperatorLogsInWith(OperatorPassword()));

    // The seed guard is still accepted after the refused attempt, which shows that the refusal did
    // not store a new version of the user.
    const Identification stored = Change(kOperator, Id(kOperator, kSeedGuard), "", OperatorPassword(), fresh);
    EXPECT_EQ(stored.uuid().uuid(), kOperator);
    EXPECT_EQ(std::to_string(stored.versionguard()),
              Committed("SELECT transaction_id FROM tbl_static_object_changes WHERE object_uuid = " +
                        UuidLiteral(kOperator)));
    EXPECT_NE(stored.versionguard(), kSeedGuard);
    EXPECT_TRUE(OperatorLogsInWith(fresh));
    EXPECT_FALSE(OperatorLogsInWith(OperatorPassword()));
    EXPECT_EQ(UserColumn(kOperator,
                         "CONCAT(change_password_on_next_logon, '|', "
                         "password_change_timestamp > UTC_TIMESTAMP() - INTERVAL 1 MINUTE)"),
              "0|1");
    EXPECT_NE(LogIn("operator", fresh), nullptr) << "the new password is current and not expired";
    EXPECT_EQ(m_audit.entries[0].target, kOperator);
    EXPECT_EQ(m_audit.entries[0].detail, "ICU(4294968352;operator)");
}

// By login the account is the one native user of that login; an unknown one
// is refused like a bad password, a user that does not exist is unknown.
TEST_F(CPasswordChangeTest, UnknownLoginOrUserIsRefusedWithTheAuditDetail)
{
    // The password is the operator's real one, so the unknown login is what causes the refusal,
    // yet the message speaks of a bad password.
    EXPECT_EQ(
        Refusal([&] { Change(kOperator, Id(kOperator), "nobody", OperatorPassword(), RandomPassword()); }),
        Refused("ChangeNativeUserPassword: Bad old password"));
    EXPECT_EQ(m_audit.entries.back().detail, "ICU(4294968352;nobody)");
    // With an empty login the user is looked up by uuid. None is found, so the audit detail has no
    // login to name.
    EXPECT_EQ(Refusal([&] { Change(SecurityUuid(98), Id(SecurityUuid(98)), "", "", RandomPassword()); }),
              Refused("ChangeNativeUserPassword: Unknown native user"));
    EXPECT_EQ(m_audit.entries.back().detail, "ICU(4294968464)");

    // The login path asks for the old password whoever acts.
    const std::string fresh = RandomPassword();
    // The identification names a user that does not exist and the change still succeeds, so a
    // given login decides which account is meant.
    Change(kAdministrator, Id(SecurityUuid(98)), "operator", OperatorPassword(), fresh);
    EXPECT_TRUE(OperatorLogsInWith(fresh));
}

// An administrator sets another user's password without the old one when he
// may write the user; without that right he is refused.
TEST_F(CPasswordChangeTest, AdministratorNeedsWriteOnTheUserButNoOldPassword)
{
    const std::string fresh = RandomPassword();
    try
    {
        // The empty old password is not what is refused here: for another user's account the right
        // to write decides, and the message says so.
        Change(kOperator, Id(kAdministrator), "", "", fresh);
        ADD_FAILURE() << "the operator may not write the administrator";
    }
    catch (const Brix::Common::Security::CSecurityException& e)
    {
        EXPECT_EQ(std::string(e.what()), "AuthorizeUser: User " + kOperator +
                                             " is not authorized to access object " + kAdministrator +
                                             " for: write");
    }
    Change(kAdministrator, Id(kOperator, kSeedGuard), "", "", fresh);
    EXPECT_TRUE(OperatorLogsInWith(fresh));
    // Setting another user's password did not consult the second factor.
    EXPECT_EQ(m_factor->checks, 0);
}

// The current password and the 24 before it are refused; the one before
// those is forgotten and may be used again.
TEST_F(CPasswordChangeTest, CurrentAndLastTwentyFourPasswordsAreRefusedTheTwentyFifthIsAccepted)
{
    // passwords[0] is the oldest, passwords[24] the current one.
    std::vector<std::string> passwords;
    for (int i = 0; i < 25; ++i)
        passwords.push_back(RandomPassword());
    // Each key takes 310000 iterations, so the 25 derivations run in parallel. The tasks hold
    // their own copies of password and salt, because salts keeps growing while they run and a
    // reallocation would invalidate references into it.
    std::vector<std::future<std::string>> keys;
    std::vector<std::string> salts;
    for (int i = 0; i < 25; ++i)
    {
        salts.push_back(Brix::Common::Library::GenerateRandomBytes(CPasswordHashRecord::kSaltLength));
        keys.push_back(std::async(
            std::launch::async, [password = passwords[i], salt = salts[i]]
            { return Pbkdf2Sha256(password, salt, CPasswordHashRecord::kCurrentIterations, 32); }));
    }
    std::string history;
    // Entries 0 to 23 form the history, oldest first. A future gives its value once, so key 24 is
    // left for the current hash below.
    for (int i = 0; i < 24; ++i)
        history += std::string(i == 0 ? "" : ",") + "{\"hash\":\"" + EncodeBase64(keys[i].get()) +
                   "\",\"salt\":\"" + EncodeBase64(salts[i]) + "\"}";
    // The iteration count written here must equal kCurrentIterations, with which the keys were
    // derived, or no password would verify.
    StorePassword(kOperator,
                  "{\"hash\":\"" + EncodeBase64(keys[24].get()) +
                      "\",\"algorithm\":\"pbkdf2_sha256\",\"iterations\":\"310000\",\"history\":[" + history +
                      "]}",
                  salts[24]);
    ASSERT_TRUE(OperatorLogsInWith(passwords[24]));

    // Index 24 is the current password and 0 the oldest one remembered, so both ends of the
    // refused range are tried.
    for (const int reused : {24, 0})
    {
        SCOPED_TRACE(reused);
        EXPECT_EQ(Refusal([&] { Change(kAdministrator, Id(kOperator), "", "", passwords[reused]); }),
                  kReused);
        EXPECT_TRUE(OperatorLogsInWith(passwords[24]));
    }
    // After this change the 24 predecessors are passwords[24] down to passwords[1], so
    // passwords[0] drops out and is accepted next.
    const std::string newest = RandomPassword();
    Change(kAdministrator, Id(kOperator), "", "", newest);
    Change(kAdministrator, Id(kOperator), "", "", passwords[0]);
    EXPECT_TRUE(OperatorLogsInWith(passwords[0]));
}

// With a second factor, an own change by login waits for it and changes
// nothing while it is pending.
TEST_F(CPasswordChangeTest, PendingSecondFactorLeavesThePassword)
{
    UpdateUser(kOperator, "two_factor_auth_enabled = 1, two_factor_auth_type = 1");
    m_factor->pass = false;
    // A pending factor is not an error: the call returns normally with the user's identification,
    // so the stored hash has to show that nothing changed.
    const Identification stored =
        Change(kOperator, Id(kOperator), "operator", OperatorPassword(), RandomPassword());
    EXPECT_EQ(stored.uuid().uuid(), kOperator);
    EXPECT_EQ(m_factor->checks, 1);
    EXPECT_TRUE(m_audit.failuresOnly);
    EXPECT_TRUE(OperatorLogsInWith(OperatorPassword()));

    // The same old password works again because the pending attempt left it in force.
    m_factor->pass = true;
    const std::string fresh = RandomPassword();
    Change(kOperator, Id(kOperator), "operator", OperatorPassword(), fresh);
    EXPECT_TRUE(OperatorLogsInWith(fresh));
}

}  // namespace
}  // namespace Brix::Testing
