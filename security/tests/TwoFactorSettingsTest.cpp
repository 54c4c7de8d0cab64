// Two-factor settings in the security module on the test database, and the
// TOTP second factor through the real log-in: enrolment, fresh and replayed
// passwords, the lock after ten failures and the unlock, removal, and the
// remembered devices that a change of the settings forgets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "database/testing/ScratchDatabase.h"
#include "database/testing/Statements.h"
#include "database/testing/UuidLiteral.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Security.h"
#include "messages/logs/EventLogReceived.h"
#include "security/ServerSecurityModule.h"
#include "security/TotpTwoFactorAuthentication.h"
#include "security/testing/SecurityKernel.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::DataDefinition::Security::TwoFactorAuthType;
using Brix::Common::Module::CLocalizedException;
using Brix::Security::Server::CTotpBasedTwoFactorAuth;
using ::testing::StartsWith;
namespace Columns = Brix::Common::Module::AuditSymbols::Columns;

const std::string kAdministrator = CSecurityKernel::kAdministrator;
const std::string kDomainGroup = "00000000-0000-0000-0057-000000000024";
// SetUp stores the hash of this text and LogIn sends the text itself, so both must use the same
// constant. The first test also searches the log and the audit details for it.
const std::string kPassword = "Correct-Horse-7-Battery";

// The module and AppCode read the same instance, so both work out passwords for the same second.
// Time stands still until a test adds to the public field.
class CFixedClock : public CTotpBasedTwoFactorAuth::ITimeProvider
{
public:
    std::int64_t Now() const override { return now; }
    // 1800000000 / 30 = 60000000 exactly, so the tests start on the first second of a 30-second
    // step, and adding 30 lands on the first second of the next one.
    std::int64_t now = 1800000000;
};

// Returns what the command writes to standard output, without the line ends at its close. It
// throws when the pipe cannot be opened; a command that prints nothing gives an empty string.
std::string RunCommand(const std::string& command)
{
    // The deleter closes the pipe on each way out, also when appending to the output throws. A
    // null pointer is not passed to the deleter, so the throw below closes nothing.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 128> buffer{};
    // fgets takes at most 127 characters and a terminator per call; a longer line arrives in
    // pieces that the append joins again.
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
        output += buffer.data();
    // A line end left in place would become part of the one-time password that AppCode hands to
    // LogIn.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// Takes the value of the secret parameter, or an empty string when there is none. The match stops
// at the first character outside A-Z and 2-7: "?secret=ABC234&x=1" gives "ABC234".
std::string Base32Secret(const std::string& uri)
{
    std::smatch match;
    // The leading ? or & ties the match to a whole parameter name, so a name that merely ends in
    // "secret" is passed over.
    const std::regex pattern("[?&]secret=([A-Z2-7]+)");
    return std::regex_search(uri, match, pattern) ? match[1].str() : std::string();
}

class TwoFactorSettingsTest : public ::testing::Test
{
protected:
    // The order counts: the seed is filled before Start, the second factor and the password are
    // put in place after it, and each test begins with an administrator who can log in by
    // password.
    void SetUp() override
    {
        // A type is added when the kernel does not list it yet, so none of the two is entered
        // twice.
        for (const auto type : {Msg::CModifyTwoFactorAuthenticationResponse::GetClassType(),
                                Msg::CAuthenticateUserResponse::GetClassType()})
            if (std::find(m_kernel.responses.begin(), m_kernel.responses.end(), type) ==
                m_kernel.responses.end())
                m_kernel.responses.push_back(type);
        // A mapped domain group whose only member is the administrator.
        const auto group = UuidFromText(kDomainGroup);
        // The number 24 and the group's UUID tie these three rows together, and the group test
        // uses the same pair for its static object row. Change them in all places at once.
        m_kernel.seed.securityGroups.push_back({24, group, "Domain admins"});
        m_kernel.seed.memberships.push_back({24, group, 11, UuidFromText(kAdministrator)});
        m_kernel.seed.placements.push_back({24, group, 21, 1, 1, UuidFromText(CSecurityKernel::kRootGroup)});
        m_kernel.Start();
        // An empty sleeper takes out the real waiting of the minimum duration, which would
        // otherwise add up over the many log-ins.
        m_kernel.module->SetMinimumDurationSleeper([](std::chrono::nanoseconds) {});
        // Passing m_clock makes the module check passwords against the test's time instead of the
        // machine's.
        Brix::Security::Server::InstallTotpSecondFactor(m_kernel.module->GetSecondFactorKinds(), m_clock);
        // The hash and its salt come from the record class itself, so the test holds no fixed hash
        // that would go stale when the format changes.
        Brix::Common::Library::CPasswordHashRecord record("", "");
        record.SetPassword(kPassword);
        const auto [text, salt] = record.Serialize();
        // The fresh change timestamp, the 90 days and the cleared change flag keep password expiry
        // out of the log-in, so a status other than 0 points to the second factor. Text and salt
        // travel as hexadecimal digits because raw bytes could hold quotes or zeros that break the
        // statement.
        ExecuteStatements(m_kernel.ConnectionString(),
                          {"UPDATE tbl_security_users SET user_password_hash = UNHEX('" + Hex(text) +
                           "'), user_password_salt = UNHEX('" + Hex(salt) +
                           "'), password_change_timestamp = UTC_TIMESTAMP(), "
                           "password_expiration_interval_in_days = 90, change_password_on_next_logon = 0 "
                           "WHERE user_uuid = " +
                           UuidLiteral(kAdministrator)});
        m_admin = m_kernel.ContextOf(kAdministrator);
    }

    // Gives two upper-case digits per byte, zero bytes included, since the loop goes by the
    // string's length.
    static std::string Hex(const std::string& bytes)
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string hex;
        // The bytes are read as unsigned: where char is signed, a byte from 0x80 up would be
        // negative and index before the digit table.
        for (const unsigned char c : bytes)
        {
            // For 0xA7 the shift gives 10, hence 'A', and the mask gives 7, hence '7'.
            hex.push_back(kDigits[c >> 4]);
            hex.push_back(kDigits[c & 0x0F]);
        }
        return hex;
    }

    // Sends the change in the administrator's context. The answer is dropped, as a refusal reaches
    // the caller as an exception; tests read the effect from the database instead.
    void Modify(const std::string& target, bool enable, bool unlock,
                std::optional<TwoFactorAuthType> kind = std::nullopt, bool isDomainGroup = false)
    {
        auto request = std::make_shared<Msg::CModifyTwoFactorAuthenticationRequest>();
        request->SetIsDomainGroup(isDomainGroup);
        request->GetUserOrGroupUuid().set_uuid(target);
        request->SetEnable(enable);
        request->SetUnlock(unlock);
        // Without a kind the field stays unset in the request, which differs from sending a kind
        // with the value 0: the stored kind is then kept.
        if (kind)
            request->SetAuthType(*kind);
        m_kernel.Ask<Msg::CModifyTwoFactorAuthenticationResponse>(request, m_admin);
    }

    // Sends the right account password each time, so the outcome hangs on the one-time password
    // field, which takes a TOTP password, a device token or nothing. Status 0 means logged in and
    // 5 means the second factor is still owed or was refused; a lock comes as an exception.
    std::shared_ptr<const Msg::CAuthenticateUserResponse> LogIn(const std::string& otp,
                                                                const std::string& host,
                                                                bool rememberDevice = false)
    {
        auto request = std::make_shared<Msg::CAuthenticateUserRequest>();
        request->SetUserName("Administrator");
        request->SetPassword(kPassword);
        request->SetOneTimePassword(otp);
        request->SetRememberDevice(rememberDevice);
        request->SetConnectedFrom(host);
        request->SetUserAgent("tests");
        request->SetLocale("en-US");
        // The context is null because nobody is logged in yet at this point.
        return m_kernel.Ask<Msg::CAuthenticateUserResponse>(request, nullptr);
    }

    // The password an authenticator app shows for the link at the test
    // clock's time.
    std::string AppCode(const std::string& link) const
    {
        // An outside tool computes the password, so the module's own arithmetic is not checked
        // against itself. The -b option reads the key as Base32, and the @ marks the time as
        // seconds since the epoch.
        return RunCommand("oathtool --totp -b " + Base32Secret(link) + " --now=@" +
                          std::to_string(m_clock->now));
    }

    // The argument goes into the statement as an SQL expression, so callers may pass HEX(...) or
    // COALESCE(...) as well as a bare name. The cast makes numbers arrive as text, hence
    // comparisons with "1".
    std::string Column(const std::string& column) const
    {
        return QueryText(m_kernel.ConnectionString(),
                         "SELECT CAST(" + column + " AS CHAR) FROM tbl_security_users WHERE user_uuid = " +
                             UuidLiteral(kAdministrator));
    }

    // Enables the TOTP kind for the administrator and completes his
    // enrolment; returns the link the first log-in showed.
    std::string Enrol(const std::string& host)
    {
        Modify(kAdministrator, true, false, TwoFactorAuthType::THIRD_PARTY);
        const auto first = LogIn("", host);
        // EXPECT is used here because the ASSERT macros return without a value and do not compile
        // in a function that returns a string.
        EXPECT_EQ(first->GetStatus(), 5);
        const std::string link = first->GetProvisionedMobileAppUrl();
        // This uses up the current step's password. A caller that wants to log in with AppCode
        // again has to move the clock by 30 first.
        EXPECT_EQ(LogIn(AppCode(link), host)->GetStatus(), 0);
        return link;
    }

    CSecurityKernel m_kernel;
    std::shared_ptr<CFixedClock> m_clock = std::make_shared<CFixedClock>();
    Brix::Common::Security::CUserContextPtr m_admin;
};

TEST_F(TwoFactorSettingsTest, TotpLogInFromEnrolmentToAReplayedPassword)
{
    // Capturing starts before the first request, so the lines written during enrolment, when
    // secret and link are created, are searched too.
    CLogCapture log;
    Modify(kAdministrator, true, false, TwoFactorAuthType::THIRD_PARTY);
    EXPECT_EQ(Column("two_factor_auth_enabled"), "1");
    EXPECT_EQ(Column("two_factor_auth_type"), "2");

    // The first log-in shows the link and stores it with the new secret.
    const auto first = LogIn("", "host-1");
    ASSERT_EQ(first->GetStatus(), 5);
    EXPECT_FALSE(first->GetUserContext());
    EXPECT_TRUE(first->GetSessionToken().empty());
    EXPECT_EQ(first->GetTwoFactorAuthType(), TwoFactorAuthType::THIRD_PARTY);
    const std::string link = first->GetProvisionedMobileAppUrl();
    // The label is percent-encoded: %20 is a space and %3A the colon between issuer and account
    // name.
    EXPECT_THAT(link, StartsWith("otpauth://totp/Varn%20Vardex%3AAdministrator?secret="));
    EXPECT_EQ(Column("two_factor_auth_app_link"), link);
    // The stored record keeps its shape, the secret in the scrambled form;
    // the store scrambles the whole column on top.
    // (the hexadecimal text of the column's bytes, unscrambled)
    const std::string state =
        Brix::Common::Library::XorScrambleBytes(Column("HEX(two_factor_auth_state)"), false);
    // The 64 digits stand for 32 bytes. MatchesRegex compares the whole text, so the closing .* is
    // needed to cover the fields that follow.
    EXPECT_THAT(state, ::testing::MatchesRegex("\\{\"Secret\":\"[0-9A-F]{64}\",\"LastFailure\":\"0\",.*"));
    // A password from the app completes the enrolment.
    const std::string code = AppCode(link);
    const auto enrolled = LogIn(code, "host-1");
    ASSERT_EQ(enrolled->GetStatus(), 0) << enrolled->GetFailureMessage();
    EXPECT_TRUE(enrolled->GetUserContext());
    EXPECT_EQ(enrolled->GetSessionToken().size(), 64u);
    EXPECT_EQ(Column("two_factor_auth_app_link"), "");

    // From now on the password alone is not enough, and no link is shown.
    const auto passwordOnly = LogIn("", "host-1");
    EXPECT_EQ(passwordOnly->GetStatus(), 5);
    EXPECT_EQ(passwordOnly->GetProvisionedMobileAppUrl(), "");
    EXPECT_TRUE(passwordOnly->GetSessionToken().empty());

    // The same password again is refused; the next step's is accepted.
    const auto replayed = LogIn(code, "host-1");
    // The clock has not moved since this password was accepted, so it is still the right one for
    // the step; its earlier use is what gets it refused.
    EXPECT_EQ(replayed->GetStatus(), 5);
    EXPECT_EQ(replayed->GetFailureMessage(), "AuthenticateUser: Two factor authentication failed");
    EXPECT_TRUE(replayed->GetSessionToken().empty());
    // From 1800000000 to 1800000030 the step number goes from 60000000 to 60000001, which gives
    // the app a new password.
    m_clock->now += 30;
    EXPECT_EQ(LogIn(AppCode(link), "host-1")->GetStatus(), 0);

    const std::string base32 = Base32Secret(link);
    for (const std::string& line : log.Lines())
    {
        EXPECT_EQ(line.find(base32), std::string::npos) << line;
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
        EXPECT_EQ(line.find("otpauth"), std::string::npos) << line;
    }
    // The audit entries: the modification on the user, and no secret in
    // any detail.
    const auto type = Brix::Common::Message::Logs::CEventLogReceived::GetClassType();
    // Entries arrive on their own time, so the test waits up to ten seconds. Six matches the
    // requests made so far: one Modify and five LogIn calls.
    ASSERT_TRUE(
        WaitUntil([&] { return m_kernel.asker->Received(type).size() >= 6; }, std::chrono::seconds(10)));
    int modifications = 0;
    for (const auto& message : m_kernel.asker->Received(type))
    {
        const auto entry = std::dynamic_pointer_cast<Brix::Common::Message::Logs::CEventLogReceived>(message);
        const auto& symbols = *entry->GetSymbolContainer();
        const std::string detail = symbols.GetString(Columns::Audit_Detail);
        EXPECT_EQ(detail.find(base32), std::string::npos) << detail;
        EXPECT_EQ(detail.find(kPassword), std::string::npos) << detail;
        EXPECT_EQ(detail.find(code), std::string::npos) << detail;
        // Domain and action together pick out the modification entry; the others are searched for
        // secrets and otherwise passed over.
        if (symbols.GetResourceId(Columns::Audit_Domain) == 0x0710000000000457 &&
            symbols.GetResourceId(Columns::Audit_Action) == 0x0710000000000449)
        {
            ++modifications;
            EXPECT_EQ(symbols.GetUuid(Columns::Audit_Target).uuid(), kAdministrator);
        }
    }
    EXPECT_EQ(modifications, 1);
}

TEST_F(TwoFactorSettingsTest, TenWrongPasswordsLockUntilTheAdministratorUnlocks)
{
    const std::string link = Enrol("host-enrol");
    // Enrolment used the password of the first step, so the right password must come from the next
    // one.
    m_clock->now += 30;
    const std::string right = AppCode(link);
    // Only the first digit changes, so length and alphabet stay valid: 123456 becomes 223456, and
    // 987654 becomes 087654.
    const std::string wrong =
        std::string(1, right[0] == '9' ? '0' : static_cast<char>(right[0] + 1)) + right.substr(1);
    // Each attempt from a host of its own: the access limiter stays out.
    // The tenth failure locks, and its answer says so.
    for (int attempt = 1; attempt <= 10; ++attempt)
    {
        SCOPED_TRACE(attempt);
        const std::string host = "host-" + std::to_string(attempt);
        if (attempt < 10)
        {
            const auto refused = LogIn(wrong, host);
            EXPECT_EQ(refused->GetStatus(), 5);
            EXPECT_EQ(refused->GetFailureMessage(), "AuthenticateUser: Two factor authentication failed");
            EXPECT_TRUE(refused->GetSessionToken().empty());
        }
        else
        {
            // The failure that reaches the limit throws instead of answering with status 5. Its
            // text starts with "AuthenticateUser", that of a log-in under an existing lock with
            // "Perform", which tells the two paths apart.
            EXPECT_THAT([&] { LogIn(wrong, host); },
                        ::testing::ThrowsMessage<CLocalizedException>(
                            "AuthenticateUser: User is locked out from two factor authentication"));
        }
        // Reading the flag after each attempt shows that the lock comes neither before the tenth
        // failure nor after it.
        EXPECT_EQ(Column("two_factor_auth_is_locked"), attempt < 10 ? "0" : "1");
    }
    // Locked, even the right password is refused before it is checked.
    EXPECT_THAT([&] { LogIn(right, "host-locked"); },
                ::testing::ThrowsMessage<CLocalizedException>(
                    "Perform: User is locked out from two factor authentication"));

    // Unlocking keeps the secret, so the app's passwords stay valid.
    Modify(kAdministrator, true, true);
    EXPECT_EQ(Column("two_factor_auth_is_locked"), "0");
    EXPECT_EQ(Column("two_factor_auth_type"), "2");
    // The clock stood still since this password was computed, and the refusal under the lock did
    // not use it up, so it is accepted now.
    EXPECT_EQ(LogIn(right, "host-unlocked")->GetStatus(), 0);
}

TEST_F(TwoFactorSettingsTest, SwitchingOffDropsTheEnrolmentAndOnAgainStartsANewOne)
{
    // Unlocking a user who never enrolled only switches the setting on.
    Modify(kAdministrator, true, true, TwoFactorAuthType::THIRD_PARTY);
    EXPECT_EQ(Column("two_factor_auth_enabled"), "1");
    // COALESCE turns NULL into 0, so a missing state and an empty one both count as no enrolment.
    EXPECT_EQ(Column("COALESCE(LENGTH(two_factor_auth_state), 0)"), "0");

    const std::string link = Enrol("host-1");
    // Off with unlock set: the enrolment is dropped, the unlock ignored.
    Modify(kAdministrator, false, true);
    EXPECT_EQ(Column("two_factor_auth_enabled"), "0");
    EXPECT_EQ(Column("COALESCE(LENGTH(two_factor_auth_state), 0)"), "0");
    EXPECT_EQ(Column("two_factor_auth_app_link"), "");
    // With the setting off, the account password alone logs in, without a one-time password.
    EXPECT_EQ(LogIn("", "host-1")->GetStatus(), 0);

    // Without a kind the stored one stays.
    Modify(kAdministrator, true, false);
    EXPECT_EQ(Column("two_factor_auth_type"), "2");
    const auto again = LogIn("", "host-1");
    EXPECT_EQ(again->GetStatus(), 5);
    // A different secret shows that the old enrolment was not brought back, so an app set up with
    // the first link no longer fits.
    EXPECT_NE(Base32Secret(again->GetProvisionedMobileAppUrl()), Base32Secret(link));
}

TEST_F(TwoFactorSettingsTest, AChangeOfTheSettingsForgetsTheUsersRememberedDevices)
{
    const std::string link = Enrol("host-1");
    m_clock->now += 30;
    const auto remembered = LogIn(AppCode(link), "host-1", true);
    ASSERT_EQ(remembered->GetStatus(), 0);
    const std::string device = remembered->GetDeviceToken();
    ASSERT_FALSE(device.empty());
    // The device token travels in the one-time password field. The clock has not moved, so this
    // step's TOTP password is already spent and the token alone carries the log-in.
    const auto byDevice = LogIn(device, "host-1");
    ASSERT_EQ(byDevice->GetStatus(), 0);
    // The answer may bring a new token in place of the one used. Taking the newest makes sure the
    // refusal below comes from the changed settings and not from an outdated token.
    const std::string replaced = byDevice->GetDeviceToken().empty() ? device : byDevice->GetDeviceToken();

    // The setting is already on and no kind is given, so the stored values stay as they were; the
    // request by itself is enough to forget the devices.
    Modify(kAdministrator, true, false);
    const auto afterChange = LogIn(replaced, "host-1");
    EXPECT_NE(afterChange->GetStatus(), 0);
    EXPECT_TRUE(afterChange->GetSessionToken().empty());
}

TEST_F(TwoFactorSettingsTest, AGroupsSettingReachesItsMembers)
{
    const std::string group = kDomainGroup;
    // The update makes the seeded group count as a domain group with a SID. The static object rows
    // are appended behind it and all run in one go.
    std::vector<std::string> rows = {
        "UPDATE tbl_security_groups SET native = 0, group_sid = 'S-1-5-21-7-512' "
        "WHERE group_uuid = " +
        UuidLiteral(group)};
    // The seed leaves security groups without their static object rows.
    AddStaticObjectRows(rows, group, 24, 21, 1);
    AddStaticObjectRows(rows, "00000000-0000-0000-0057-000000000021", 21, 21, 1);
    ExecuteStatements(m_kernel.ConnectionString(), rows);
    Modify(group, true, false, TwoFactorAuthType::THIRD_PARTY, true);
    // Column reads the administrator's row although the request named the group, so these values
    // show that the setting was carried over to the member.
    EXPECT_EQ(Column("two_factor_auth_enabled"), "1");
    EXPECT_EQ(Column("two_factor_auth_type"), "2");
    const auto first = LogIn("", "host-1");
    ASSERT_EQ(first->GetStatus(), 5);
    // One log-in both completes the enrolment and asks for the device to be remembered.
    const auto remembered = LogIn(AppCode(first->GetProvisionedMobileAppUrl()), "host-1", true);
    ASSERT_EQ(remembered->GetStatus(), 0);
    const std::string device = remembered->GetDeviceToken();
    // The token store is asked directly, because once the second factor is off a log-in succeeds
    // whether the token was forgotten or not.
    ASSERT_TRUE(m_kernel.module->GetTokens().FindDeviceToken(device));

    // Off for the member's only group with it: off for him, enrolment
    // dropped, his remembered devices forgotten.
    Modify(group, false, false, std::nullopt, true);
    EXPECT_EQ(Column("two_factor_auth_enabled"), "0");
    EXPECT_EQ(Column("COALESCE(LENGTH(two_factor_auth_state), 0)"), "0");
    EXPECT_FALSE(m_kernel.module->GetTokens().FindDeviceToken(device));
    EXPECT_EQ(LogIn("", "host-1")->GetStatus(), 0);
}

// No module answers for the service's credentials here: enabling the
// service kind fails before the store runs and stores nothing, enabling the
// TOTP kind never asks for them.
TEST_F(TwoFactorSettingsTest, OnlyTheServiceKindNeedsTheServicesCredentials)
{
    EXPECT_ANY_THROW(Modify(kAdministrator, true, false, TwoFactorAuthType::ZELKOR));
    EXPECT_EQ(Column("two_factor_auth_enabled"), "0");
    EXPECT_EQ(Column("two_factor_auth_type"), "0");
    Modify(kAdministrator, true, false, TwoFactorAuthType::THIRD_PARTY);
    EXPECT_EQ(Column("two_factor_auth_enabled"), "1");
    EXPECT_EQ(Column("two_factor_auth_type"), "2");
}

TEST_F(TwoFactorSettingsTest, MissingTargetsAreRefusedWithTheirIdentifiers)
{
    // Both cases send the same UUID, which belongs to neither a user nor a group; the flag alone
    // decides which lookup runs and which text and identifier come back.
    const struct
    {
        bool isDomainGroup;
        const char* text;
        std::uint64_t identifier;
    } cases[] = {{false, "ModifyTwoFactorAuthentication: User does not exist", 0x400000026},
                 {true, "ModifyTwoFactorAuthentication: Domain group does not exist", 0x400000025}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            Modify("00000000-0000-0000-0057-0000000009ff", true, false, TwoFactorAuthType::THIRD_PARTY,
                   c.isDomainGroup);
            // Reached when Modify returns without throwing. The failure is recorded and the loop
            // still goes on to the next case.
            ADD_FAILURE() << "accepted";
        }
        catch (const CLocalizedException& error)
        {
            EXPECT_STREQ(error.what(), c.text);
            EXPECT_EQ(error.GetLocalizedTextId(), c.identifier);
        }
    }
    // The refused requests must leave the existing administrator's row as it was.
    EXPECT_EQ(Column("two_factor_auth_enabled"), "0");
}

}  // namespace
}  // namespace Brix::Testing
