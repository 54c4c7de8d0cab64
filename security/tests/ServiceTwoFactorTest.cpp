// The service kind of second factor against the stand-in two-factor service:
// enrolment by phone number and link, the text message, one-time passwords,
// the lock, removal and the process-wide cache of the API credentials.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/net/TlsVerifier.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "pki/testing/ProjectScrambleKeyTable.h"
#include "security/ServiceTwoFactorAuthentication.h"
#include "security/twofactor/Exceptions.h"
#include "security/twofactor/HotpGenerator.h"
#include "security/twofactor/ServiceConnection.h"
#include "security/twofactor/testing/StandInService.h"

using Brix::Security::Server::CServerSecurityModule;
using Brix::Testing::StandInTwoFactorService;
using CTwoFactor = CServerSecurityModule::CTwoFactorAuthentication;

namespace
{
const std::string kApiKey = "svc-key-31";
const std::string kSecret = "svc-secret-8Kp";
const std::string kPhone = "+15550123456";

// The stored members of one user, as the security store keeps them between
// requests.
struct StoredRow
{
    std::string phone;
    // 0 while the user may try, 1 once a lock has been reported; with 1 the next attempt throws
    // instead of returning false.
    std::int32_t locked = 0;
    // Filled while an enrolment is pending and emptied by the first accepted password.
    std::string appLink;
    // The client's own record of the user, empty as long as no phone is enrolled.
    std::string state;
};

// What a user enters in one attempt, in the order password, text message wanted, phone number:
// {"", true, ""} asks for the text message and {} enters nothing.
struct Request
{
    std::string otp;
    bool requestSms = false;
    std::string phone;
};

// The counter selects the password: 0 gives the first one after enrolment, 1 the next. Nothing is
// remembered between calls, so the tests keep track of the counter themselves.
std::string Code(const std::string& key, uint64_t counter)
{
    zelkorsdk::HotpGenerator generator(reinterpret_cast<const uint8_t*>(key.data()),
                                       static_cast<int32_t>(key.size()), counter, 6);
    return generator.Next();
}

class ServiceTwoFactorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Brix::Testing::InstallProjectScrambleKeyTable();
        ASSERT_EQ(TlsInitializeDefault(), TLS_OK);
        TlsSetTrustLocations((Brix::Testing::CertificateDirectory() + "/ca.pem").c_str(), nullptr);
    }
    static void TearDownTestSuite() { TlsSetTrustLocations(nullptr, nullptr); }

    void SetUp() override
    {
        // Starts each test with an empty cache, so that the fetch counts do not depend on the
        // tests that ran before.
        CTwoFactor::ClearCredentialCache();
        zelkorsdk::internal::services::SetServiceEndpoint({"localhost", stand.Port()});
    }
    void TearDown() override { CTwoFactor::ClearCredentialCache(); }

    // Builds a factor from the stored row, as a fresh request would. The callback reads
    // fetchedSecret when it is called, so a test can change the secret between two requests.
    std::shared_ptr<CTwoFactor> Make()
    {
        auto factor = std::make_shared<CTwoFactor>(
            [this](std::string& key, std::string& secret)
            {
                ++fetches;
                key = kApiKey;
                secret = fetchedSecret;
            },
            "server-7", "ann");
        factor->login = "ann";
        factor->phone = row.phone;
        factor->locked = row.locked;
        factor->appLink = row.appLink;
        factor->state = row.state;
        return factor;
    }

    // One request as the login runs it: the stored members in, the factor
    // run, the members written back when it reports a change.
    bool Run(const Request& request, bool* changed = nullptr)
    {
        // Kept in the fixture so that tests can look at the factor's output afterwards. If
        // Authenticate throws, this already is the new factor, while the row and the caller's flag
        // keep their old values.
        last = Make();
        last->Otp = request.otp;
        last->RequestProvisionSms = request.requestSms;
        last->MobilePhoneNumber = request.phone;
        bool passed = false;
        const bool change = last->Authenticate(passed);
        // The row is overwritten only on a reported change, so a change that went unreported would
        // be lost for the next request, just as in the real store.
        if (change)
            row = {last->phone, last->locked, last->appLink, last->state};
        if (changed)
            *changed = change;
        return passed;
    }

    // Enrolment with the phone number; the app's key.
    std::string Enrol()
    {
        // Leaves the enrolment pending, with the link still in the row; the first password made
        // from the returned key completes it.
        Run({"", false, kPhone});
        return stand.AppKey(kPhone);
    }

    StandInTwoFactorService stand{kApiKey, kSecret};
    StoredRow row;
    std::shared_ptr<CTwoFactor> last;
    // Counts calls of the credentials callback, not log-ins; requests served from the cache do not
    // raise it.
    int fetches = 0;
    std::string fetchedSecret = kSecret;
};
}  // namespace

TEST_F(ServiceTwoFactorTest, EnrolsByPhoneNumberAndChecksTheAppsPasswords)
{
    // Without a phone number the user is only asked for one; nothing stored.
    bool changed = true;
    // The flag starts as true, so the check below also proves that Run has set it.
    EXPECT_FALSE(Run({}, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(last->ProvisionedMobileAppUrl, "provisioning-needed");
    EXPECT_TRUE(last->SecondFactorRequired);
    EXPECT_TRUE(row.state.empty());

    // With one the app is enrolled under the application name.
    EXPECT_FALSE(Run({"", false, kPhone}, &changed));
    EXPECT_TRUE(changed);
    const auto enrolment = stand.EnrolmentOf(kPhone);
    ASSERT_FALSE(enrolment.link.empty());
    EXPECT_EQ(row.appLink, enrolment.link);
    EXPECT_EQ(row.phone, kPhone);
    EXPECT_EQ(last->DisplayedPhoneNumber, kPhone);
    EXPECT_EQ(last->ProvisionedMobileAppUrl, enrolment.link);
    boost::property_tree::ptree token;
    std::istringstream stream(enrolment.tokenData);
    boost::property_tree::read_json(stream, token);
    // The token's name is built from the user and server names that Make passes to the factor.
    EXPECT_EQ(token.get<std::string>("TokenName"), "Varn Vardex ann at server-7");

    // Asking for the text again resends the same link and stores nothing.
    const StoredRow pending = row;
    EXPECT_FALSE(Run({"", true, ""}, &changed));
    EXPECT_FALSE(changed);
    // Asserted because the first entry is read next. A count of one also shows that the enrolment
    // itself sent no text.
    ASSERT_EQ(stand.Texts().size(), 1u);
    EXPECT_NE(stand.Texts()[0].message.find(enrolment.link), std::string::npos);
    EXPECT_EQ(stand.Texts()[0].phoneNumber, kPhone);

    // The app's password completes the enrolment; the number is then masked.
    const std::string key = stand.AppKey(kPhone);
    EXPECT_TRUE(Run({Code(key, 0), false, ""}, &changed));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(last->SecondFactorRequired);
    EXPECT_TRUE(row.appLink.empty());
    // The mask keeps the last three digits: +15550123456 is shown as "...456".
    EXPECT_EQ(last->DisplayedPhoneNumber, "...456");

    // A typed number is ignored once enrolled; a used password fails.
    EXPECT_FALSE(Run({Code(key, 0), false, "+15550999"}));
    // The number typed along with the password has not replaced the enrolled one.
    EXPECT_EQ(row.phone, kPhone);
    EXPECT_TRUE(last->SecondFactorRequired);
    // Counter 1 still passes after the refused replay of counter 0.
    EXPECT_TRUE(Run({Code(key, 1), false, ""}));
}

TEST_F(ServiceTwoFactorTest, ANewNumberWhileEnrolmentIsPendingEnrolsAgain)
{
    Enrol();
    const std::string firstKey = stand.AppKey(kPhone);
    // The link of the first enrolment is still open at this point, and so a typed number is
    // accepted here, unlike after a completed enrolment.
    Run({"", false, "+15550777"});
    EXPECT_EQ(row.phone, "+15550777");
    EXPECT_EQ(row.appLink, stand.EnrolmentOf("+15550777").link);
    // The first number is withdrawn at the service, so no unused enrolment stays behind there.
    EXPECT_EQ(stand.Deprovisioned(), std::vector<std::string>{kPhone});
    // The first app's key is worthless now, although its password for counter 0 was never used.
    EXPECT_FALSE(Run({Code(firstKey, 0), false, ""}));
    EXPECT_TRUE(Run({Code(stand.AppKey("+15550777"), 0), false, ""}));
}

TEST_F(ServiceTwoFactorTest, StoresTheFirstLockAndRefusesLaterAttempts)
{
    const std::string key = Enrol();
    // Ten wrong passwords in ten separate requests. The row still says 0 afterwards, because the
    // lock reaches it only with the next attempt.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(Run({"000000", false, ""}));
    EXPECT_EQ(row.locked, 0);

    // The client now holds the user locked: the first report is stored.
    bool changed = false;
    // Even the correct password is refused now. This attempt returns false and reports a change,
    // which stores the lock; the one after it throws because the row already says locked.
    EXPECT_FALSE(Run({Code(key, 0), false, ""}, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(row.locked, 1);
    try
    {
        Run({Code(key, 0), false, ""});
        FAIL() << "a locked user passed";
    }
    catch (const Brix::Common::Module::CLocalizedException& error)
    {
        EXPECT_STREQ(error.what(), "Perform: User is locked out from two factor authentication");
        EXPECT_EQ(error.GetLocalizedTextId(), 0x100000801u);
    }

    auto factor = Make();
    factor->Unlock();
    EXPECT_TRUE(factor->StateChanged);
    EXPECT_EQ(factor->locked, 0);
    // Run copies members back only after Authenticate, so the result of Unlock is stored by hand.
    row = {factor->phone, factor->locked, factor->appLink, factor->state};
    // Counter 0 passes now: the refused attempts during the lock did not use it up.
    EXPECT_TRUE(Run({Code(key, 0), false, ""}));
}

TEST_F(ServiceTwoFactorTest, RejectedCredentialsAreDroppedAndFetchedAgain)
{
    fetchedSecret = "stale-secret";
    try
    {
        Run({"", false, kPhone});
        FAIL() << "stale credentials were accepted";
    }
    catch (const Brix::Common::Security::CUserAuthenticationException& error)
    {
        EXPECT_EQ(error.GetReason(), 6);
        EXPECT_EQ(error.GetLocalizedTextId(), 0x100000805u);
        EXPECT_STREQ(error.what(), "Invalid API credentials.");
    }
    // One fetch only: a rejected pair is not fetched again and retried within the same request.
    EXPECT_EQ(fetches, 1);

    fetchedSecret = kSecret;
    Run({"", false, kPhone});
    // The second fetch proves that the rejected pair had left the cache; had it stayed, this
    // request would have failed in the same way.
    EXPECT_EQ(fetches, 2);
    EXPECT_FALSE(row.appLink.empty());
    // Held for the process from now on.
    Run({"", true, ""});
    EXPECT_EQ(fetches, 2);
}

TEST_F(ServiceTwoFactorTest, ServiceFailuresBecomeAuthenticationErrors)
{
    Enrol();
    // Set after the enrolment, so that a pending link exists and only its sending can fail.
    stand.SetSmsCredits(false);
    try
    {
        Run({"", true, ""});
        FAIL();
    }
    catch (const Brix::Common::Security::CUserAuthenticationException& error)
    {
        EXPECT_EQ(error.GetReason(), 10);
        EXPECT_EQ(error.GetLocalizedTextId(), 0x100000800u);
        EXPECT_STREQ(error.what(), "Send sms service failed : Default TException.");
        // The error text may reach users or logs, so the API secret must not be part of it.
        EXPECT_EQ(std::string(error.what()).find(kSecret), std::string::npos);
    }
}

TEST_F(ServiceTwoFactorTest, RemoveWithdrawsTheEnrolment)
{
    Enrol();
    auto factor = Make();
    // Works on the factor's own members; the fixture's row is not written back and still holds the
    // enrolment.
    factor->Remove();
    EXPECT_TRUE(factor->state.empty());
    EXPECT_TRUE(factor->StateChanged);
    EXPECT_EQ(stand.Deprovisioned(), std::vector<std::string>{kPhone});

    // Nothing enrolled: nothing to withdraw.
    auto empty = Make();
    // Cleared by hand because Make filled it from that row.
    empty->state.clear();
    empty->Remove();
    EXPECT_FALSE(empty->StateChanged);
    // Loading a user from the empty state throws, whereas Remove accepted the same state quietly
    // and reported no change.
    EXPECT_THROW(empty->LoadUser("ann"), zelkorsdk::exceptions::zelkorsdk_exception_user_not_found);
}

TEST(TwoFactorCredentialsTest, SplitsTheCredentialTextIntoKeyAndSecret)
{
    // A valid text has exactly one separator: a semicolon, a comma or a space. "key; secret" has
    // two, the semicolon and the space, and is refused just like "a;b;c"; "keysecret" has none.
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {{"key;secret", true}, {"key,secret", true}, {"key secret", true}, {"key; secret", false},
                 {"keysecret", false}, {"a;b;c", false},     {"", false}};
    for (const auto& c : cases)
    {
        // A marker value, so that the refused cases can show that the output was left alone.
        std::string key = "unchanged";
        std::string secret = "unchanged";
        if (c.valid)
        {
            Brix::Security::Server::SplitTwoFactorCredentials(c.text, key, secret);
            EXPECT_EQ(key, "key") << c.text;
            EXPECT_EQ(secret, "secret") << c.text;
            continue;
        }
        try
        {
            Brix::Security::Server::SplitTwoFactorCredentials(c.text, key, secret);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.text;
        }
        catch (const std::runtime_error& error)
        {
            // The message repeats the refused text unchanged after its fixed beginning.
            EXPECT_EQ(
                std::string(error.what()),
                std::string("GetTwoFactorCredentials: Retrieved credentials are not in supported format: ") +
                    c.text);
            EXPECT_EQ(key, "unchanged");
        }
    }
}
