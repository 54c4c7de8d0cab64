// The two-factor client against the stand-in service on loopback TLS:
// sessions, provisioning for the app, texts, deprovisioning, and the errors
// of rejected credentials, an unsupported version, missing credits, a
// dropped connection and a server certificate that does not verify.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>
#include <thread>

#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/net/TlsVerifier.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "pki/testing/ProjectScrambleKeyTable.h"
#include "security/twofactor/ClientLog.h"
#include "security/twofactor/Exceptions.h"
#include "security/twofactor/HotpGenerator.h"
#include "security/twofactor/SeedCoding.h"
#include "security/twofactor/ServiceConnection.h"
#include "security/twofactor/Settings.h"
#include "security/twofactor/UserManager.h"
#include "security/twofactor/testing/StandInService.h"
#include "security/twofactor/tests/MemoryUserStorage.h"

using namespace zelkorsdk;
using namespace zelkorsdk::exceptions;
using Brix::Testing::StandInTwoFactorService;
using zelkorsdk::internal::services::ServiceEndpoint;

namespace
{
const std::string kApiKey = "api-key-7Hq2";
const std::string kSecret = "shared-secret-Zr91x";
const std::string kPhone = "+15550100";

// The first Next() of a fresh generator gives the password of the counter it was built with, so
// this plays the part of the app at any chosen counter. It uses the client's own generator: these
// tests show that key and counter agree on both sides, not that the HOTP values are right.
std::string Code(const std::string& key, uint64_t counter)
{
    HotpGenerator generator(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int32_t>(key.size()),
                            counter, 6);
    return generator.Next();
}

// A property tree keeps values as text, so a JSON 6 and "6" both read as "6". A missing field
// throws and fails the test.
std::string TokenField(const std::string& tokenData, const std::string& key)
{
    boost::property_tree::ptree tree;
    std::istringstream stream(tokenData);
    boost::property_tree::read_json(stream, tree);
    return tree.get<std::string>(key);
}

// Folds the outcome of a call into one string, so that a single comparison checks both the
// exception type and its message. The handler for Exception has to come before the one for
// std::exception, which would otherwise catch it first; the prefix there keeps an error of another
// type from matching by its text alone.
template <typename Exception, typename Call>
std::string ErrorText(Call call)
{
    try
    {
        call();
    }
    catch (const Exception& error)
    {
        return error.what();
    }
    catch (const std::exception& error)
    {
        return std::string("unexpected error: ") + error.what();
    }
    return "no error";
}

class ServiceClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The key table has to be installed before a record is saved or loaded, because the seed
        // is scrambled at rest.
        Brix::Testing::InstallProjectScrambleKeyTable();
        ASSERT_EQ(TlsInitializeDefault(), TLS_OK);
        TlsSetTrustLocations((Brix::Testing::CertificateDirectory() + "/ca.pem").c_str(), nullptr);
    }

    void SetUp() override
    {
        ClientLog::SetSink(&log);
        Serve(std::make_unique<StandInTwoFactorService>(kApiKey, kSecret));
    }
    // The sink points at a member of the fixture, so it must be detached before the fixture is
    // destroyed, or a later log line would write to a dead stream.
    void TearDown() override { ClientLog::SetSink(nullptr); }

    void Serve(std::unique_ptr<StandInTwoFactorService> service, const std::string& host = "localhost")
    {
        stand = std::move(service);
        internal::services::SetServiceEndpoint(ServiceEndpoint{host, stand->Port()});
    }

    // CreateUser and ProvisionForApp, as the security module enrols a user.
    std::string Provision(const std::string& userId = "ann")
    {
        // CreateUser writes the record that GetUser then loads, so it has to come first.
        manager.CreateUser(userId, kPhone);
        return manager.GetUser(userId).ProvisionForApp();
    }

    std::ostringstream log;
    std::unique_ptr<StandInTwoFactorService> stand;
    // Declared in order of dependence: settings points at storage and manager at settings, so each
    // is built after the object it points at and destroyed before it.
    MemoryUserStorage storage;
    Settings settings{&storage, kApiKey, kSecret};
    UserManager manager{&settings};
};
}  // namespace

TEST_F(ServiceClientTest, ProvisionsTheAppAndChecksItsPasswords)
{
    settings.SetTokenName("Console at server-1");
    const std::string link = Provision();
    EXPECT_EQ(link, stand->EnrolmentOf(kPhone).link);
    EXPECT_FALSE(link.empty());

    const auto enrolment = stand->EnrolmentOf(kPhone);
    EXPECT_EQ(enrolment.name, "ann");
    const std::string seed = TokenField(enrolment.tokenData, "Seed");
    // The sent seed is a '!' and 40 more characters, a different form from the 28 characters that
    // the record holds.
    EXPECT_EQ(seed.size(), 41u);
    EXPECT_EQ(seed[0], '!');
    EXPECT_EQ(TokenField(enrolment.tokenData, "TokenName"), "Console at server-1");
    EXPECT_EQ(TokenField(enrolment.tokenData, "AutoLength"), "6");
    EXPECT_EQ(TokenField(enrolment.tokenData, "Type"), "OATH");
    EXPECT_EQ(TokenField(enrolment.tokenData, "MinPINLength"), "0");
    EXPECT_EQ(stand->AppCounter(kPhone), 0u);

    // The app's key is the stored one.
    const std::string key = stand->AppKey(kPhone);
    ASSERT_EQ(key.size(), 20u);
    const User stored = manager.GetUser("ann");
    // Base64 of 20 bytes: six groups of three bytes make 24 characters, and the two bytes left
    // over make three more and one '='.
    EXPECT_EQ(stored.Seed.size(), 28u);
    EXPECT_EQ(DecodeSeed(stored.Seed), key);
    EXPECT_EQ(stored.OtpLength, 6);

    EXPECT_EQ(manager.PreAuthenticate("ann"), 1);
    // Code 0 moves the stored counter to 1. Code 5 is then within the window of 1 to 25 and moves
    // it to 6, which puts a second use of code 5 behind the counter.
    EXPECT_TRUE(manager.Authenticate("ann", Code(key, 0)));
    EXPECT_TRUE(manager.Authenticate("ann", Code(key, 5)));
    EXPECT_FALSE(manager.Authenticate("ann", Code(key, 5)));
}

TEST_F(ServiceClientTest, ReprovisioningMakesANewKeyAndStartsTheCounterAgain)
{
    Provision();
    const std::string firstKey = stand->AppKey(kPhone);
    User user = manager.GetUser("ann");
    // A counter other than 0 makes the restart visible; straight after enrolment it would be 0
    // anyway.
    user.Counter = 37;
    user.Save();
    manager.GetUser("ann").ProvisionForApp();
    const std::string secondKey = stand->AppKey(kPhone);
    EXPECT_NE(firstKey, secondKey);
    EXPECT_EQ(stand->AppCounter(kPhone), 0u);
    EXPECT_EQ(manager.GetUser("ann").Counter, 0u);
    // The refused code leaves the counter at 0, so the new key's first password still passes on
    // the next line.
    EXPECT_FALSE(manager.Authenticate("ann", Code(firstKey, 37)));
    EXPECT_TRUE(manager.Authenticate("ann", Code(secondKey, 0)));
}

TEST_F(ServiceClientTest, SendsTheInstallLinkByText)
{
    const std::string link = Provision();
    // Taken after provisioning, which saves by itself, so the later comparison shows that sending
    // a text writes nothing to the record.
    const int saves = storage.saves;
    manager.GetUser("ann").SendSms(link);
    const auto texts = stand->Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].phoneNumber, kPhone);
    EXPECT_EQ(texts[0].message, "Download the Varn Zelkor app by opening this link: " + link);
    EXPECT_EQ(storage.saves, saves);

    stand->SetSmsCredits(false);
    // The part after the colon is what Thrift's TException::what() returns when the exception
    // carries no message.
    EXPECT_EQ(ErrorText<zelkorsdk_exception_provisioning_communication>(
                  [&] { manager.GetUser("ann").SendSms(link); }),
              "Send sms service failed : Default TException.");
}

TEST_F(ServiceClientTest, DisableClearsTheKeyOnlyWhenTheServiceAgrees)
{
    Provision();
    stand->SetDeprovisionAnswer(false);
    // Comparing the whole record text catches a change to any field, not just to the key.
    const std::string before = storage.records["ann"];
    EXPECT_FALSE(manager.GetUser("ann").Disable());
    EXPECT_EQ(storage.records["ann"], before);

    stand->SetDeprovisionAnswer(true);
    EXPECT_TRUE(manager.GetUser("ann").Disable());
    // One entry after two calls to Disable: the request answered with false is not listed.
    EXPECT_EQ(stand->Deprovisioned(), std::vector<std::string>{kPhone});
    const User cleared = manager.GetUser("ann");
    EXPECT_TRUE(cleared.Seed.empty());
    EXPECT_EQ(cleared.OtpLength, 0);
    EXPECT_EQ(cleared.Counter, 0u);
}

TEST_F(ServiceClientTest, ServiceFailuresBecomeTheClientsErrors)
{
    manager.CreateUser("ann", kPhone);
    const std::string record = storage.records["ann"];

    // Rejected credentials, before anything changes.
    MemoryUserStorage otherStorage;
    // A copy of the same user in a second storage lets the wrong secret be tried without touching
    // the fixture's settings.
    otherStorage.records = storage.records;
    Settings wrong(&otherStorage, kApiKey, "not-the-secret");
    EXPECT_EQ(ErrorText<zelkorsdk_exception_invalid_api_credentials>(
                  [&] { UserManager(&wrong).GetUser("ann").ProvisionForApp(); }),
              "Invalid API credentials.");
    EXPECT_EQ(otherStorage.records["ann"], record);

    stand->SetVersionSupported(false);
    EXPECT_EQ(ErrorText<zelkorsdk_exception_security>([&] { manager.GetUser("ann").ProvisionForApp(); }),
              "Authenticate for application failed : Default TException.");
    stand->SetVersionSupported(true);

    stand->SetDropConnections(true);
    const std::string dropped =
        ErrorText<zelkorsdk_exception_security>([&] { manager.GetUser("ann").ProvisionForApp(); });
    // Here the request goes out and the answer is missing, so the message names the receiving
    // side. A certificate that does not verify fails earlier and names the send.
    EXPECT_NE(dropped.find("Authenticate for application failed : "), std::string::npos) << dropped;
    EXPECT_NE(dropped.find("ReceiveSSL"), std::string::npos) << dropped;
    EXPECT_EQ(storage.records["ann"], record);
}

TEST_F(ServiceClientTest, AServerCertificateThatDoesNotVerifyFailsTheFirstSend)
{
    // Signed by a CA outside the trust store; then one for another host name.
    for (const char* certificate : {"stranger", "wrong"})
    {
        Serve(std::make_unique<StandInTwoFactorService>(kApiKey, kSecret, certificate));
        manager.CreateUser("ann", kPhone);
        // Disable needs a session before it can deprovision, so the failure appears as one of
        // authentication although the user was never provisioned.
        EXPECT_EQ(ErrorText<zelkorsdk_exception_security>([&] { manager.GetUser("ann").Disable(); }),
                  "Authenticate for application failed : SendSsl")
            << certificate;
        EXPECT_EQ(stand->Sessions(), 0) << certificate;
    }
}

TEST_F(ServiceClientTest, DeprovisioningErrorsNameTheCause)
{
    Provision();
    // A session the service does not know: the proxy used directly.
    internal::services::provisioning_service_proxy proxy("session-unknown");
    EXPECT_EQ(ErrorText<zelkorsdk_exception_provisioning_communication>([&] { proxy.deprovision(kPhone); }),
              "DeProvision failed : Default TException.");
    EXPECT_NE(log.str().find("error: Deprovision failed for user with mobile number: " + kPhone + "."),
              std::string::npos);
}

TEST_F(ServiceClientTest, TwoThreadsProvisionAtOnce)
{
    manager.CreateUser("ann", kPhone);
    manager.CreateUser("bob", "+15550199");
    // Each thread has its own storage and settings, as each request does.
    auto provision = [](const std::string& userId, const std::string& phone, std::string* link)
    {
        MemoryUserStorage own;
        Settings ownSettings(&own, kApiKey, kSecret);
        UserManager ownManager(&ownSettings);
        ownManager.CreateUser(userId, phone);
        *link = ownManager.GetUser(userId).ProvisionForApp();
    };
    std::string first, second;
    // The threads write to separate strings, which are read after both joins, so no lock is
    // needed. The checks stay outside the lambda, on the test's own thread.
    std::thread a(provision, "ann", kPhone, &first);
    std::thread b(provision, "bob", "+15550199", &second);
    a.join();
    b.join();
    // Links that match their own phone numbers show that the two exchanges did not receive each
    // other's answers.
    EXPECT_EQ(first, stand->EnrolmentOf(kPhone).link);
    EXPECT_EQ(second, stand->EnrolmentOf("+15550199").link);
    EXPECT_EQ(stand->AppKey(kPhone).size(), 20u);
    EXPECT_EQ(stand->AppKey("+15550199").size(), 20u);
}

TEST_F(ServiceClientTest, NoSecretReachesTheLogOrTheStoredRecord)
{
    Provision();
    const std::string key = stand->AppKey(kPhone);
    manager.Authenticate("ann", Code(key, 0));
    // A refused password as well as an accepted one, so that the log lines of both outcomes are
    // searched.
    manager.Authenticate("ann", "999999");
    const std::string token = TokenField(stand->EnrolmentOf(kPhone).tokenData, "Seed");
    const std::string seed = EncodeSeed(key);
    const std::string text = log.str();
    // An empty log would pass the searches below without proving anything.
    EXPECT_FALSE(text.empty());
    // The leading '!' is cut from the token seed so that the key is found even where it appears
    // without that mark.
    for (const std::string& secret : {kApiKey, kSecret, seed, token.substr(1), Code(key, 0)})
    {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        EXPECT_EQ(storage.records["ann"].find(secret), std::string::npos) << secret;
    }
}
