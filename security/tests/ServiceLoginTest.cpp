// A console log-in with the service kind of second factor, end to end: the
// login handler, the security store on the test database, the two-factor
// client and the stand-in two-factor service on loopback TLS.
#include <gtest/gtest.h>

#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"
#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/net/TlsVerifier.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "security/ServerSecurityModule.h"
#include "security/ServiceTwoFactorAuthentication.h"
#include "security/tests/LoginFixture.h"
#include "security/twofactor/HotpGenerator.h"
#include "security/twofactor/ServiceConnection.h"
#include "security/twofactor/testing/StandInService.h"

namespace Brix::Testing
{
namespace
{
using Brix::Security::Server::CServerSecurityModule;

const std::string kApiKey = "login-api-key-4Fv";
const std::string kApiSecret = "login-api-secret-Qz8";
const std::string kPhone = "+15550142424";

// Makes a new generator on each call, so the result depends on the key and the counter alone.
// Code(key, 0) can be repeated to replay a password, and Code(key, 1) is the one that follows.
std::string Code(const std::string& key, uint64_t counter)
{
    zelkorsdk::HotpGenerator generator(reinterpret_cast<const uint8_t*>(key.data()),
                                       static_cast<int32_t>(key.size()), counter, 6);
    return generator.Next();
}

class ServiceLoginTest : public LoginTest
{
protected:
    // The stand-in's server context needs the TLS library before the
    // fixture is made.
    static void SetUpTestSuite() { ASSERT_EQ(TlsInitializeDefault(), TLS_OK); }

    void SetUp() override
    {
        TlsSetTrustLocations((CertificateDirectory() + "/ca.pem").c_str(), nullptr);
        zelkorsdk::internal::services::SetServiceEndpoint({"localhost", stand.Port()});
        // The cache outlives a single test, and a pair left by another one would be used instead
        // of the callback's.
        CServerSecurityModule::CTwoFactorAuthentication::ClearCredentialCache();
        LoginTest::SetUp();
        // Has to follow the base SetUp, since it registers the service kind with the kernel's
        // module.
        Brix::Security::Server::InstallServiceSecondFactor(
            kernel.module->GetSecondFactorKinds(),
            [](std::string& key, std::string& secret)
            {
                key = kApiKey;
                secret = kApiSecret;
            },
            [] { return std::string("server-7"); });
        // Switches the administrator to the second factor of type 1, the type the log-in response
        // reports below.
        ExecuteOn(kernel.ConnectionString(),
                  "UPDATE tbl_security_users SET two_factor_auth_enabled = 1, two_factor_auth_type = 1 WHERE "
                  "user_uuid = " +
                      UuidLiteral(std::string(CSecurityKernel::kAdministrator)));
    }
    void TearDown() override
    {
        // Both settings hold for the whole process and would otherwise reach the tests that run
        // next.
        CServerSecurityModule::CTwoFactorAuthentication::ClearCredentialCache();
        TlsSetTrustLocations(nullptr, nullptr);
    }

    // A member, so each test gets a service without enrolments, already listening when SetUp asks
    // for its port.
    StandInTwoFactorService stand{kApiKey, kApiSecret};
};

TEST_F(ServiceLoginTest, EnrolsThePhoneAndLogsInWithTheAppsPassword)
{
    // The right password alone does not log in: status 5 comes back while the second factor is
    // outstanding, and a marker stands where the link will be.
    const auto first = LogIn("Administrator", kPassword);
    EXPECT_EQ(first->GetStatus(), 5);
    EXPECT_EQ(first->GetProvisionedMobileAppUrl(), "provisioning-needed");
    EXPECT_EQ(first->GetTwoFactorAuthType(), 1);

    auto withPhone = Request("Administrator", kPassword);
    withPhone->SetMobilePhoneNumber(kPhone);
    const auto pending = LogIn(withPhone);
    EXPECT_EQ(pending->GetStatus(), 5);
    ASSERT_FALSE(stand.EnrolmentOf(kPhone).link.empty());
    EXPECT_EQ(pending->GetProvisionedMobileAppUrl(), stand.EnrolmentOf(kPhone).link);
    EXPECT_EQ(pending->GetMobilePhoneNumber(), kPhone);
    // No session token may be stored while the enrolment is pending, although the password was
    // correct.
    EXPECT_TRUE(StoredTokenDigests().empty());

    const std::string key = stand.AppKey(kPhone);
    // Asserted because every password below is computed from this key.
    ASSERT_EQ(key.size(), 20u);
    const std::string code = Code(key, 0);
    const auto enrolled = LogIn("Administrator", kPassword, code);
    EXPECT_EQ(enrolled->GetStatus(), 0);
    EXPECT_EQ(enrolled->GetSessionToken().size(), 64u);
    EXPECT_TRUE(enrolled->GetProvisionedMobileAppUrl().empty());

    // The same password again is refused; the next one passes.
    EXPECT_EQ(LogIn("Administrator", kPassword, code)->GetStatus(), 5);
    // The counter moves on: 0 was accepted, 0 again was refused, and 1 passes.
    const std::string next = Code(key, 1);
    const auto again = LogIn("Administrator", kPassword, next);
    EXPECT_EQ(again->GetStatus(), 0);

    // The client's record is stored, its key never in the clear.
    const std::string state = CommittedRowsText(
        kernel.ConnectionString(),
        "SELECT CAST(two_factor_auth_state AS CHAR) FROM tbl_security_users WHERE user_uuid = " +
            UuidLiteral(std::string(CSecurityKernel::kAdministrator)));
    // Guards the next check, since an empty state could not contain the key either.
    EXPECT_FALSE(state.empty());
    // The key is binary, so its Base64 text is what could show up in the stored state or a log.
    const std::string seed = Brix::Common::Library::EncodeBase64(key);
    EXPECT_EQ(state.find(seed), std::string::npos);

    // Comes last so that the material of all the log-ins above is covered, spent passwords and
    // session token included.
    ExpectNoSecretLeaked({kPassword, code, next, seed, kApiKey, kApiSecret, enrolled->GetSessionToken()});
}

}  // namespace
}  // namespace Brix::Testing
