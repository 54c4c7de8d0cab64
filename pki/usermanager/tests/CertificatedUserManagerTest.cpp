/*
 * Tests the verification of peer and server certificate chains, first against local trust alone
 * and then with an online trust list as the second step. One fixture feeds the manager from an
 * in-memory mapper and a temporary system directory, so a test decides which roots count as
 * trusted. The other leaves local trust without the needed issuers and serves the list from a
 * loopback HTTP server, whose recorded requests show whether a download took place. The last tests
 * cover the parsing and matching helpers and the two store classes without a manager.
 */
#include "pki/usermanager/CertificatedUserManager.h"

#include "infrastructure/net/testing/TestServers.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "pki/chain/TrustResult.h"
#include "pki/chain/VerificationStore.h"
#include "pki/chain/testing/ChainFixtures.h"
#include "pki/usermanager/CompositeCertStore.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Brix::Common::Library::CertificateUserManager
{
namespace
{

using Testing::LoadDer;

/// The security store's certificates: a fixed list, or a failure.
class FakeMapper : public ICertStoreReadMapper
{
public:
    std::vector<std::vector<uint8_t>> Certificates;
    // While set, `GetCertificates` throws before it touches its output, as a mapper with a broken
    // database would.
    bool Fail = false;
    void GetCertificates(std::vector<std::vector<uint8_t>>& certificates) override
    {
        if (Fail)
            throw std::runtime_error("database is down");
        certificates = Certificates;
    }
    // Hands out no CRLs, so nothing in these tests counts as revoked by way of the mapper.
    void GetCRLs(std::vector<CRL_ITEM>& crls) override { crls.clear(); }
};

std::vector<uint8_t> Bytes(const Pki::ByteArray& array)
{
    return std::vector<uint8_t>(array.Data(), array.Data() + array.Length());
}

// Encodes the named fixtures into the blob that the manager takes, in the order given; the callers
// put the end certificate first and its issuers after it.
std::vector<uint8_t> Chain(std::initializer_list<const char*> names)
{
    std::vector<Pki::ByteArray> certificates;
    for (const char* name : names)
        certificates.push_back(LoadDer(name));
    return Pki::EncodeChainData(certificates);
}

/// The text with which `Authenticate` refuses the chain; "accepted" when it does not.
std::string RefusalOf(CCertificatedUserManager& manager, const std::vector<uint8_t>& chain,
                      const std::string& host)
{
    int32_t kind = 0;
    try
    {
        // Returning at all means acceptance, so the leaf is dropped and only the exception text
        // matters to the callers.
        manager.Authenticate(chain.data(), chain.size(), host, false, kind);
        return "accepted";
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
}

class CertificatedUserManagerTest : public ::testing::Test
{
protected:
    // `rootInDatabase` decides whether the mapper supplies the root that the fixture chains end
    // in. The manager's error callback captures the fixture, so the manager must not outlive it;
    // the tests keep it in a local variable.
    std::unique_ptr<CCertificatedUserManager> Make(bool rootInDatabase)
    {
        if (rootInDatabase)
            m_mapper->Certificates = {Bytes(LoadDer("root.pem"))};
        CertificateUserManagerSettings settings;
        // Replaces the machine's own trust directories, so that roots installed there can't change
        // a result.
        settings.SystemDirectories = std::vector<std::string>{m_system.Path()};
        // Hosts in this domain go on to the online check when the local one fails. No trust-list
        // location is set here, so that check can't succeed in this fixture.
        settings.MakerDomains = {"example.test"};
        return std::make_unique<CCertificatedUserManager>(
            m_mapper, [this](const std::string& text) { m_errors.push_back(text); }, true, settings);
    }

    // Shared with the manager, so a test can change the certificates after `Make` has run.
    std::shared_ptr<FakeMapper> m_mapper = std::make_shared<FakeMapper>();
    Testing::TemporaryDirectory m_system;
    std::vector<std::string> m_errors;
};

TEST_F(CertificatedUserManagerTest, AuthenticatesAPeerWhoseRootIsTrusted)
{
    auto manager = Make(true);
    // The root is left out of the chain on purpose: the manager has to find it among the
    // certificates from the mapper.
    const std::vector<uint8_t> chain = Chain({"agent.pem", "intermediate.pem"});
    int32_t kind = 0;
    auto leaf = manager->Authenticate(chain.data(), chain.size(), "agent1.example.test", false, kind);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(kind, CCertificatedUserManager::kPeerAgent);
    // An IP address as the host is accepted with the same chain, while a different host name is
    // refused below.
    EXPECT_EQ(manager->Authenticate(chain.data(), chain.size(), "10.0.0.1", false, kind).Get() != nullptr,
              true);
    EXPECT_THROW(manager->Authenticate(chain.data(), chain.size(), "other.example.test", false, kind),
                 std::runtime_error);
    // Just the mapper's root is counted: the system directory adds nothing, and the intermediate
    // that came with the peer's chain doesn't become trusted.
    EXPECT_EQ(manager->GetTrustedCertificates().size(), 1u);
}

TEST_F(CertificatedUserManagerTest, RefusesAPeerWhoseRootIsNotTrusted)
{
    auto manager = Make(false);
    const std::vector<uint8_t> chain = Chain({"agent.pem", "intermediate.pem"});
    {
        const std::string text = RefusalOf(*manager, chain, "agent1.example.test");
        // `rfind` with position 0 can match only at the start, so a result of 0 means "begins
        // with". The rest of the text, which holds the subject, is left unchecked. The other
        // `rfind(..., 0)` checks work the same way.
        EXPECT_EQ(text.rfind("LorvVerifyCertificateChain failed: LorvVerifyTrustResult: 42, LVT_NotTrusted, "
                             "X509ChainStatus: 0x10000, X509CSF_PartialChain, certificate: [Subject='",
                             0),
                  0u)
            << text;
    }
    // The database's certificates become trusted after the stores are invalidated.
    int32_t kind = 0;
    // Changing the mapper isn't enough for a manager that has already read its stores; the call
    // after it makes the new root count.
    m_mapper->Certificates = {Bytes(LoadDer("root.pem"))};
    manager->InvalidateCertificateStores();
    EXPECT_NO_THROW(manager->Authenticate(chain.data(), chain.size(), "agent1.example.test", false, kind));
}

TEST_F(CertificatedUserManagerTest, CommonNameWithoutProductIsAmbiguousAndShortBlobsAreRefused)
{
    auto manager = Make(true);
    // This chain passes as a server certificate for the same host in a later test, so the refusal
    // here comes from the peer rules on the common name and not from missing trust.
    const std::vector<uint8_t> chain = Chain({"leaf.pem", "intermediate.pem"});
    int32_t kind = 0;
    EXPECT_THROW(manager->Authenticate(chain.data(), chain.size(), "hub.example.test", false, kind),
                 std::runtime_error);
    // Three bytes are one short of the four-byte length that starts a chain blob, so the blob is
    // refused before any certificate is looked at.
    const uint8_t shortBlob[] = {1, 0, 0};
    try
    {
        // Caught by hand and not with `EXPECT_THROW`, because the message is compared too; `FAIL`
        // covers the case that nothing is thrown.
        manager->Authenticate(shortBlob, sizeof shortBlob, "x", true, kind);
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "CCertificatedUserManager: Certificate chain is invalid");
    }
}

TEST_F(CertificatedUserManagerTest, ServerCertificateIsCheckedForTheHost)
{
    auto manager = Make(true);
    const std::vector<uint8_t> chain = Chain({"leaf.pem", "intermediate.pem"});
    std::string error;
    // The result is a number and not an exception: 0 for a trusted chain whose certificate fits
    // the host, 13 when only the host differs.
    EXPECT_EQ(manager->VerifyServerCertificate(chain.data(), chain.size(), "hub.example.test", error), 0)
        << error;
    EXPECT_EQ(manager->VerifyServerCertificate(chain.data(), chain.size(), "other.example.test", error), 13);
    EXPECT_EQ(error.rfind("LorvVerifyTrustResult: 13, LVT_DifferentSubject", 0), 0u) << error;
    // The same self-signed chain is checked for two hosts. "hub.other.test" lies outside the maker
    // domain "example.test", so the local result 6 is final.
    const std::vector<uint8_t> untrusted = Chain({"selfsigned.pem"});
    EXPECT_EQ(manager->VerifyServerCertificate(untrusted.data(), untrusted.size(), "hub.other.test", error),
              6);
    // A maker host goes on to the online check, which has no trust-list location here.
    EXPECT_EQ(manager->VerifyServerCertificate(untrusted.data(), untrusted.size(), "hub.example.test", error),
              21);
}

TEST_F(CertificatedUserManagerTest, TheLastManagerIsCurrentUntilItIsDestroyed)
{
    const std::vector<uint8_t> chain = Chain({"leaf.pem", "intermediate.pem"});
    // Relies on process-wide state: 24 is the answer while no manager exists, so managers made by
    // earlier tests must be gone by now.
    EXPECT_EQ(VerifyServerCertificateWithCurrentManager(chain.data(), chain.size(), "hub.example.test"), 24);
    auto first = Make(true);
    auto second = Make(true);
    EXPECT_EQ(VerifyServerCertificateWithCurrentManager(chain.data(), chain.size(), "hub.example.test"), 0);
    EXPECT_EQ(VerifyServerCertificateWithCurrentManager(chain.data(), chain.size(), "other.example.test"),
              13);
    // Destroying an older manager leaves the current one registered.
    first.reset();
    EXPECT_EQ(VerifyServerCertificateWithCurrentManager(chain.data(), chain.size(), "hub.example.test"), 0);
    // With the older manager already destroyed, none is left to answer and the result is 24 again.
    second.reset();
    EXPECT_EQ(VerifyServerCertificateWithCurrentManager(chain.data(), chain.size(), "hub.example.test"), 24);
}

TEST_F(CertificatedUserManagerTest, BuildsTheChainToItsRootAndNotesSkippedAuthorities)
{
    auto manager = Make(true);
    // Bytes that aren't a certificate. As an authority they are skipped with a note in `error`; as
    // the leaf, at the end of this test, they make the call throw.
    const std::vector<uint8_t> garbage = {0x30, 0x03, 0x02, 0x01, 0x05};
    std::vector<uint8_t> root;
    std::string error;
    // The list mixes an unreadable entry, an empty one and the real intermediate. The expected
    // text has one line, for the unreadable entry, so the empty one is passed over without a note.
    // The root isn't in the list and comes from the manager's trusted certificates.
    EXPECT_TRUE(manager->BuildCertificateChain(
        Bytes(LoadDer("leaf.pem")), {garbage, {}, Bytes(LoadDer("intermediate.pem"))}, root, error));
    EXPECT_EQ(root, Bytes(LoadDer("root.pem")));
    EXPECT_EQ(error, "CA certificate is invalid, skipping: " +
                         EncodeBase64(std::string(garbage.begin(), garbage.end())) + "\n");

    error.clear();
    // Without the intermediate there is no path from the leaf to the root. The trust result in the
    // text is still 0, so the failure shows in the chain status, whose value the test leaves open.
    EXPECT_FALSE(manager->BuildCertificateChain(Bytes(LoadDer("leaf.pem")), {}, root, error));
    EXPECT_EQ(
        error.rfind("Build chain failed with LorvVerifyTrustResult: 0, LVT_Trusted, X509ChainStatus: 0x", 0),
        0u)
        << error;
    error.clear();
    // An empty leaf is reported through the return value and `error`, unlike the unreadable leaf
    // below, which throws.
    EXPECT_FALSE(manager->BuildCertificateChain({}, {}, root, error));
    EXPECT_EQ(error, "Empty leaf certificate");
    EXPECT_THROW(manager->BuildCertificateChain(garbage, {}, root, error), std::runtime_error);
}

TEST_F(CertificatedUserManagerTest, ExpirationLooksAtTheLeafAndTheChainAtTheHorizon)
{
    auto manager = Make(true);
    const std::vector<uint8_t> leaf = Bytes(LoadDer("leaf.pem"));
    const std::vector<std::vector<uint8_t>> authorities = {Bytes(LoadDer("intermediate.pem"))};
    ExpirationDetails details;
    std::string error;
    // Needs a fixture leaf with more than 30 days left; an older one fails here without any change
    // in the code.
    EXPECT_EQ(manager->CheckExpiration(leaf, authorities, 30, details, error),
              CCertificatedUserManager::kValid)
        << error;
    const auto certificate = Testing::LoadChainCertificate("leaf.pem");
    std::string serial = Pki::ToHexString(certificate->GetSerialNumber());
    // `Serial` is expected in lower case, so the hex text is lowered before the comparison. The
    // cast to unsigned char is needed because `tolower` is undefined for negative values.
    for (char& c : serial)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(details.Serial, serial);
    EXPECT_NE(details.Subject.find("CN=hub.example.test"), std::string::npos) << details.Subject;
    EXPECT_NE(details.Issuer.find("CN=Brix Test Intermediate"), std::string::npos) << details.Issuer;
    std::tm end{};
    const auto notAfter = static_cast<time_t>(certificate->GetNotAfter());
    // The expected date is in UTC, so the machine's time zone plays no part. `tm_year` counts from
    // 1900 and `tm_mon` from 0, so 131 and 0 stand for January 2031.
    gmtime_r(&notAfter, &end);
    EXPECT_EQ(details.NotAfter.Year, end.tm_year + 1900);
    EXPECT_EQ(details.NotAfter.Month, end.tm_mon + 1);
    EXPECT_EQ(details.NotAfter.Day, end.tm_mday);

    // The division drops the part of a day, and adding 2 puts the horizon safely past the end:
    // with 100.6 days left, `daysLeft` is 100 and the horizon is 102 days.
    const auto daysLeft = static_cast<int32_t>((certificate->GetNotAfter() - std::time(nullptr)) / 86400);
    EXPECT_EQ(manager->CheckExpiration(leaf, authorities, daysLeft + 2, details, error),
              CCertificatedUserManager::kLeafExpiresBeforeHorizon);
    // The leaf is within its dates, but without the intermediate its chain can't be completed,
    // which gives `kNotValidNow` with the trust error as text.
    EXPECT_EQ(manager->CheckExpiration(leaf, {}, 30, details, error), CCertificatedUserManager::kNotValidNow);
    EXPECT_EQ(error.rfind("LorvVerifyTrustResult: 42, LVT_NotTrusted", 0), 0u) << error;
}

// A file that can't be opened yields an empty string and no error, so a test that depends on the
// content has to check for that itself.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Answers every request with `status` and `body`, recording it.
Testing::TestServer::Handler Reply(const std::string& status, const std::string& body)
{
    // Captures copies, because the handler runs after `Reply` has returned. It serves requests on
    // one connection until an empty one is read; the content length tells the client where each
    // answer ends.
    return [status, body](Testing::TestServer& server, Testing::ServerConnection& connection)
    {
        for (std::string request = connection.ReadRequest(); !request.empty();
             request = connection.ReadRequest())
        {
            server.Record(request);
            connection.Send("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body);
        }
    };
}

/// The maker's hosts get the online check against the trust list that the
/// loopback endpoint serves for localhost.pem, whose chain (the intermediate
/// and the root) only that list carries.
class OnlineVerificationTest : public ::testing::Test
{
protected:
    // An empty `version` gives a manager whose download settings are incomplete, which keeps it
    // from going online.
    std::unique_ptr<CCertificatedUserManager> Make(Testing::TestServer& endpoint,
                                                   const std::string& version = "1.2")
    {
        CertificateUserManagerSettings settings;
        settings.RootsFile = Testing::ChainDataPath("roots.pem");
        settings.SystemDirectories = std::vector<std::string>{m_system.Path()};
        settings.MakerDomains = {"localhost"};
        // The port comes from the running server, so the endpoint must be created before the
        // manager.
        settings.PkiEndpoint = "http://127.0.0.1:" + std::to_string(endpoint.Port());
        settings.TrustListLocation = "/pki/";
        settings.UserAgentProduct = "Brix Hub";
        settings.UserAgentVersion = version;
        // The mapper is empty, so the issuers of the chain are missing locally and the local check
        // fails with 42 before the online one gets its turn.
        return std::make_unique<CCertificatedUserManager>(std::make_shared<FakeMapper>(), ErrorReporter(),
                                                          true, settings);
    }

    // The path is relative, so the tests must run from a directory where it resolves.
    const std::string m_list = ReadFile("../../trustlist/tests/data/trust-list.stl");
    // Keeps the first 40 characters, so anything after them in the file, such as a line break,
    // stays out of the expected request path.
    const std::string m_name = ReadFile("../../trustlist/tests/data/trust-list.name").substr(0, 40);
    const std::vector<uint8_t> m_chain = Chain({"localhost.pem"});
    Testing::TemporaryDirectory m_system;
};

TEST_F(OnlineVerificationTest, MakerHostIsVerifiedOnlineAfterALocalFailure)
{
    // Stops here when the list couldn't be read; otherwise the server would hand out an empty body
    // and the failure would look like a verification error.
    ASSERT_FALSE(m_list.empty());
    Testing::TestServer endpoint(Reply("200 OK", m_list));
    auto manager = Make(endpoint);
    std::string error;
    EXPECT_EQ(manager->VerifyServerCertificate(m_chain.data(), m_chain.size(), "localhost", error), 0)
        << error;
    const std::vector<std::string> requests = endpoint.Requests();
    // An assertion that ends the test, since the next line indexes the first request.
    ASSERT_EQ(requests.size(), 1u);
    // The path is made of the configured location "/pki/", then "ctl/", the list's name and
    // ".stl".
    EXPECT_EQ(requests[0].rfind("GET /pki/ctl/" + m_name + ".stl HTTP/1.1\r\n", 0), 0u) << requests[0];

    // Each online check downloads the list again.
    EXPECT_EQ(RefusalOf(*manager, m_chain, "localhost"),
              "Authenticate: Certificate common name contains ambiguous or no product string");
    EXPECT_EQ(endpoint.Requests().size(), 2u);
}

TEST_F(OnlineVerificationTest, OtherHostsAndIncompleteSettingsStayOffline)
{
    Testing::TestServer endpoint(Reply("200 OK", m_list));
    auto manager = Make(endpoint);
    std::string error;
    // "notlocalhost" ends in "localhost" but isn't in that domain, as no dot comes before it. The
    // local result 42 stands and no online check follows.
    EXPECT_EQ(manager->VerifyServerCertificate(m_chain.data(), m_chain.size(), "notlocalhost", error), 42);
    {
        const std::string text = RefusalOf(*manager, m_chain, "other.test");
        EXPECT_NE(text.find(", certificate: [Subject='"), std::string::npos) << text;
        EXPECT_EQ(text.find("online"), std::string::npos) << text;
    }
    auto unversioned = Make(endpoint, "");
    uint32_t status = 0;
    // Asks for the online check directly, so the host plays no part; the empty version alone leads
    // to 21.
    EXPECT_EQ(unversioned->VerifyChainOnline(m_chain.data(), m_chain.size(), status), 21);
    // Covers the three checks above together: none of them reached the server.
    EXPECT_TRUE(endpoint.Requests().empty());
}

TEST_F(OnlineVerificationTest, OnlineFailuresAreReported)
{
    Testing::TestServer endpoint(Reply("404 Not Found", ""));
    auto manager = Make(endpoint);
    std::string error;
    EXPECT_EQ(manager->VerifyServerCertificate(m_chain.data(), m_chain.size(), "localhost", error), 38);
    // The text joins both steps: first the local result that led to the online check, then the
    // online result. The number returned is that of the second step.
    EXPECT_EQ(
        error,
        "LorvVerifyTrustResult: 42, LVT_NotTrusted, X509ChainStatus: 0x10000, X509CSF_PartialChain, "
        "online verification: LorvVerifyTrustResult: 38, LVT_HttpErrorObjectNotFound, X509ChainStatus: 0x0, "
        "X509CSF_NoError")
        << error;
    {
        const std::string text = RefusalOf(*manager, m_chain, "localhost");
        EXPECT_NE(text.find("], second verification against online Varn service failed with: "
                            "LorvVerifyTrustResult: 38"),
                  std::string::npos)
            << text;
    }
}

// A proxy that asks for credentials gets them when the settings hold a user
// name and password; the product type and version of the download settings
// name the client. Both are read back as they were set.
TEST_F(OnlineVerificationTest, ProxyCredentialsAndDownloadSettingsReachTheDownload)
{
    // Plays a proxy that sends the list itself once the expected credentials arrive and otherwise
    // answers 407 with a Basic challenge. The empty body with its content length keeps the
    // connection usable for the client's next try.
    Testing::TestServer proxy(
        [this](Testing::TestServer& server, Testing::ServerConnection& connection)
        {
            for (std::string request = connection.ReadRequest(); !request.empty();
                 request = connection.ReadRequest())
            {
                server.Record(request);
                if (request.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n") != std::string::npos)
                    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_list.size()) +
                                    "\r\n\r\n" + m_list);
                else
                    connection.Send(
                        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                        "realm=\"proxy\"\r\nContent-Length: 0\r\n\r\n");
            }
        });
    Testing::TestServer endpoint(Reply("200 OK", m_list));
    auto manager = Make(endpoint);
    // Takes the place of the "Brix Hub" and "1.2" that `Make` configured; the request checks below
    // look for the new values.
    manager->SetDownloadSettings({"/var/cache/revocation/", "Other Hub", "9.8"});
    manager->SetProxySettings(
        OnlineProxySettings{"127.0.0.1", static_cast<uint16_t>(proxy.Port()), false, std::nullopt});
    uint32_t status = 0;
    // No credentials are set yet, so the proxy's 407 is final. Only failure is checked, not which
    // number it gives.
    EXPECT_NE(manager->VerifyChainOnline(m_chain.data(), m_chain.size(), status), 0);

    manager->SetProxySettings(OnlineProxySettings{"127.0.0.1", static_cast<uint16_t>(proxy.Port()), false,
                                                  ProxyCredentials{"user", "secret"}});
    EXPECT_EQ(manager->VerifyChainOnline(m_chain.data(), m_chain.size(), status), 0);
    const std::vector<std::string> requests = proxy.Requests();
    // At least one request comes from the first check; the second one adds a challenged request
    // and its repeat with credentials. That repeat is the last, so the checks below look at
    // `back()`.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_NE(requests.back().find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
    EXPECT_NE(requests.back().find("Other Hub"), std::string::npos) << requests.back();
    EXPECT_NE(requests.back().find("9.8"), std::string::npos) << requests.back();
    // The proxy answered in the endpoint's place, so a request here would mean that the proxy had
    // been bypassed.
    EXPECT_TRUE(endpoint.Requests().empty());

    const auto read = manager->GetProxySettings();
    ASSERT_TRUE(read && read->Credentials);
    EXPECT_EQ(read->Credentials->User, "user");
    EXPECT_EQ(manager->GetDownloadSettings().RevocationCacheDirectory, "/var/cache/revocation/");
}

TEST_F(OnlineVerificationTest, FailedProxyDownloadIsRetriedDirectlyOnlyWithTheFallback)
{
    Testing::TestServer endpoint(Reply("200 OK", m_list));
    Testing::TestServer proxy(Reply("502 Bad Gateway", ""));
    auto manager = Make(endpoint);
    // The third value is the fallback flag and the only difference from the settings further down.
    // While it is false, the proxy's 502 ends the check with 37.
    manager->SetProxySettings(
        OnlineProxySettings{"127.0.0.1", static_cast<uint16_t>(proxy.Port()), false, std::nullopt});
    uint32_t status = 0;
    EXPECT_EQ(manager->VerifyChainOnline(m_chain.data(), m_chain.size(), status), 37);
    EXPECT_EQ(proxy.Requests().size(), 1u);
    EXPECT_TRUE(endpoint.Requests().empty());

    manager->SetProxySettings(
        OnlineProxySettings{"127.0.0.1", static_cast<uint16_t>(proxy.Port()), true, std::nullopt});
    EXPECT_EQ(manager->VerifyChainOnline(m_chain.data(), m_chain.size(), status), 0);
    EXPECT_EQ(status, 0u);
    // The counts run over the whole test: the proxy was tried again before the direct download,
    // which makes two requests there and the first one at the endpoint.
    EXPECT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(endpoint.Requests().size(), 1u);
}

TEST(CertificateUserManagerHelpersTest, ChainBlobsCommonNamesPatternsAndDomains)
{
    // A blob starts with its payload length in four bytes, lowest first. Zero is valid and gives
    // an empty payload.
    const uint8_t empty[] = {0, 0, 0, 0};
    EXPECT_TRUE(ExtractCertificateChainData(empty, 4).empty());
    // Announces 10 bytes but carries 9, so it is refused.
    const uint8_t shortPayload[] = {10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_THROW(ExtractCertificateChainData(shortPayload, sizeof shortPayload), std::runtime_error);
    // Announces 2 bytes and carries 3; the surplus byte 9 is ignored.
    const uint8_t extra[] = {2, 0, 0, 0, 7, 8, 9};
    EXPECT_EQ(ExtractCertificateChainData(extra, sizeof extra), (std::vector<uint8_t>{7, 8}));

    EXPECT_EQ(GetCommonName("O=a, CN=h1, OU=b"), "h1");
    EXPECT_EQ(GetCommonName("CN=h1"), "h1");
    // A common name that is present but empty gives an empty string, while a subject without "CN="
    // throws. The key is case-sensitive, so "cn=" doesn't count.
    EXPECT_EQ(GetCommonName("O=a, CN="), "");
    EXPECT_THROW(GetCommonName("cn=h1"), std::runtime_error);

    struct Case
    {
        const char* Pattern;
        const char* Host;
        bool Matches;
    };
    // The cases fix the rules: letter case is ignored, and "*" stands for exactly one whole
    // leading label, so "a.b.x.y" and "x.y" both miss "*.x.y". A lone "*", a star inside a label,
    // a second star and an empty pattern match nothing.
    for (const Case& c :
         {Case{"*.x.y", "a.x.y", true}, Case{"*.x.y", "A.X.Y", true}, Case{"*.x.y", "a.b.x.y", false},
          Case{"*.x.y", "x.y", false}, Case{"*", "a", false}, Case{"*", "a.b", false},
          Case{"w*w.x.y", "wqqw.x.y", false}, Case{"*.*.y", "a.b.y", false},
          Case{"localhost", "LOCALHOST", true}, Case{"", "", false}})
        EXPECT_EQ(MatchHostNamePattern(c.Pattern, c.Host), c.Matches) << c.Pattern << " " << c.Host;

    EXPECT_TRUE(IsInDomain("pki.Example.Test", "example.test"));
    EXPECT_TRUE(IsInDomain("example.test", "example.test"));
    // A common ending isn't enough: the domain must be the whole host or follow a dot.
    EXPECT_FALSE(IsInDomain("badexample.test", "example.test"));
    EXPECT_FALSE(IsInDomain("", "example.test"));
}

TEST(CertStoreReadMapperAdapterTest, MapperFailuresAreReportedAndLeaveTheStoreClosed)
{
    auto mapper = std::make_shared<FakeMapper>();
    // The exception from the mapper must not leave `Open`; it becomes a false result and one
    // reported line that carries the exception's text.
    mapper->Fail = true;
    std::vector<std::string> errors;
    CCertStoreReadMapperAdapter adapter(mapper, [&](const std::string& text) { errors.push_back(text); });
    EXPECT_FALSE(adapter.Open());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(
        errors[0],
        "CertStoreReadMapperAdapter: Failed to fill the certificate and CRL cache. Error: database is down");
    EXPECT_THROW(CCertStoreReadMapperAdapter(nullptr, {}), std::runtime_error);
}

TEST(CompositeCertStoreTest, EnumeratesTheFirstStoreThenTheSecond)
{
    auto first = std::make_shared<FakeMapper>();
    auto second = std::make_shared<FakeMapper>();
    first->Certificates = {Bytes(LoadDer("root.pem"))};
    // Two certificates here, so the walk has to cross from one store to the other and then also go
    // on within the second.
    second->Certificates = {Bytes(LoadDer("leaf.pem")), Bytes(LoadDer("intermediate.pem"))};
    auto a = std::make_shared<CCertStoreReadMapperAdapter>(first, ErrorReporter());
    auto b = std::make_shared<CCertStoreReadMapperAdapter>(second, ErrorReporter());
    CCompositeCertStore composite(a, b);
    ASSERT_TRUE(composite.Open());
    std::vector<uint32_t> lengths;
    for (Pki::CertContext* c = composite.EnumCertificates(nullptr); c; c = composite.EnumCertificates(c))
        lengths.push_back(c->EncodedLength);
    // Records are told apart by their encoded length alone, so the order is proven only as far as
    // the fixtures differ in size.
    EXPECT_EQ(lengths, (std::vector<uint32_t>{static_cast<uint32_t>(first->Certificates[0].size()),
                                              static_cast<uint32_t>(second->Certificates[0].size()),
                                              static_cast<uint32_t>(second->Certificates[1].size())}));
    EXPECT_THROW(CCompositeCertStore(nullptr, b), std::runtime_error);
}

}  // namespace
}  // namespace Brix::Common::Library::CertificateUserManager
