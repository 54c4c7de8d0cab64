#include "pki/usermanager/CertificatedUserManager.h"

#include "pki/chain/VerificationStore.h"
#include "pki/chain/testing/ChainFixtures.h"
#include "pki/usermanager/CompositeCertStore.h"

#include <gtest/gtest.h>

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
    bool Fail = false;
    void GetCertificates(std::vector<std::vector<uint8_t>>& certificates) override
    {
        if (Fail)
            throw std::runtime_error("database is down");
        certificates = Certificates;
    }
    void GetCRLs(std::vector<CRL_ITEM>& crls) override { crls.clear(); }
};

std::vector<uint8_t> Bytes(const Pki::ByteArray& array)
{
    return std::vector<uint8_t>(array.Data(), array.Data() + array.Length());
}

std::vector<uint8_t> Chain(std::initializer_list<const char*> names)
{
    std::vector<Pki::ByteArray> certificates;
    for (const char* name : names)
        certificates.push_back(LoadDer(name));
    return Pki::EncodeChainData(certificates);
}

class CertificatedUserManagerTest : public ::testing::Test
{
protected:
    std::unique_ptr<CCertificatedUserManager> Make(bool rootInDatabase)
    {
        if (rootInDatabase)
            m_mapper->Certificates = {Bytes(LoadDer("root.pem"))};
        CertificateUserManagerSettings settings;
        settings.SystemDirectories = std::vector<std::string>{m_system.Path()};
        settings.MakerDomains = {"example.test"};
        return std::make_unique<CCertificatedUserManager>(
            m_mapper, [this](const std::string& text) { m_errors.push_back(text); }, true, settings);
    }

    std::shared_ptr<FakeMapper> m_mapper = std::make_shared<FakeMapper>();
    Testing::TemporaryDirectory m_system;
    std::vector<std::string> m_errors;
};

TEST_F(CertificatedUserManagerTest, AuthenticatesAPeerWhoseRootIsTrusted)
{
    auto manager = Make(true);
    const std::vector<uint8_t> chain = Chain({"agent.pem", "intermediate.pem"});
    int32_t kind = 0;
    auto leaf = manager->Authenticate(chain.data(), chain.size(), "agent1.example.test", false, kind);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(kind, CCertificatedUserManager::kPeerAgent);
    EXPECT_EQ(manager->Authenticate(chain.data(), chain.size(), "10.0.0.1", false, kind).Get() != nullptr,
              true);
    EXPECT_THROW(manager->Authenticate(chain.data(), chain.size(), "other.example.test", false, kind),
                 std::runtime_error);
    EXPECT_EQ(manager->GetTrustedCertificates().size(), 1u);
}

TEST_F(CertificatedUserManagerTest, RefusesAPeerWhoseRootIsNotTrusted)
{
    auto manager = Make(false);
    const std::vector<uint8_t> chain = Chain({"agent.pem", "intermediate.pem"});
    int32_t kind = 0;
    try
    {
        manager->Authenticate(chain.data(), chain.size(), "agent1.example.test", false, kind);
        FAIL() << "accepted";
    }
    catch (const std::runtime_error& error)
    {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("LorvVerifyCertificateChain failed: LorvVerifyTrustResult: 42, LVT_NotTrusted, "
                             "X509ChainStatus: 0x10000, X509CSF_PartialChain, certificate: [Subject='",
                             0),
                  0u)
            << text;
    }
    // The database's certificates become trusted after the stores are invalidated.
    m_mapper->Certificates = {Bytes(LoadDer("root.pem"))};
    manager->InvalidateCertificateStores();
    EXPECT_NO_THROW(manager->Authenticate(chain.data(), chain.size(), "agent1.example.test", false, kind));
}

TEST_F(CertificatedUserManagerTest, CommonNameWithoutProductIsAmbiguousAndShortBlobsAreRefused)
{
    auto manager = Make(true);
    const std::vector<uint8_t> chain = Chain({"leaf.pem", "intermediate.pem"});
    int32_t kind = 0;
    EXPECT_THROW(manager->Authenticate(chain.data(), chain.size(), "hub.example.test", false, kind),
                 std::runtime_error);
    const uint8_t shortBlob[] = {1, 0, 0};
    try
    {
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
    EXPECT_EQ(manager->VerifyServerCertificate(chain.data(), chain.size(), "hub.example.test", error), 0)
        << error;
    EXPECT_EQ(manager->VerifyServerCertificate(chain.data(), chain.size(), "other.example.test", error), 13);
    EXPECT_EQ(error.rfind("LorvVerifyTrustResult: 13, LVT_DifferentSubject", 0), 0u) << error;
    const std::vector<uint8_t> untrusted = Chain({"selfsigned.pem"});
    EXPECT_EQ(manager->VerifyServerCertificate(untrusted.data(), untrusted.size(), "hub.example.test", error),
              6);
}

TEST(CertificateUserManagerHelpersTest, ChainBlobsCommonNamesPatternsAndDomains)
{
    const uint8_t empty[] = {0, 0, 0, 0};
    EXPECT_TRUE(ExtractCertificateChainData(empty, 4).empty());
    const uint8_t shortPayload[] = {10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_THROW(ExtractCertificateChainData(shortPayload, sizeof shortPayload), std::runtime_error);
    const uint8_t extra[] = {2, 0, 0, 0, 7, 8, 9};
    EXPECT_EQ(ExtractCertificateChainData(extra, sizeof extra), (std::vector<uint8_t>{7, 8}));

    EXPECT_EQ(GetCommonName("O=a, CN=h1, OU=b"), "h1");
    EXPECT_EQ(GetCommonName("CN=h1"), "h1");
    EXPECT_EQ(GetCommonName("O=a, CN="), "");
    EXPECT_THROW(GetCommonName("cn=h1"), std::runtime_error);

    struct Case
    {
        const char* Pattern;
        const char* Host;
        bool Matches;
    };
    for (const Case& c :
         {Case{"*.x.y", "a.x.y", true}, Case{"*.x.y", "A.X.Y", true}, Case{"*.x.y", "a.b.x.y", false},
          Case{"*.x.y", "x.y", false}, Case{"*", "a", false}, Case{"*", "a.b", false},
          Case{"w*w.x.y", "wqqw.x.y", false}, Case{"*.*.y", "a.b.y", false},
          Case{"localhost", "LOCALHOST", true}, Case{"", "", false}})
        EXPECT_EQ(MatchHostNamePattern(c.Pattern, c.Host), c.Matches) << c.Pattern << " " << c.Host;

    EXPECT_TRUE(IsInDomain("pki.Example.Test", "example.test"));
    EXPECT_TRUE(IsInDomain("example.test", "example.test"));
    EXPECT_FALSE(IsInDomain("badexample.test", "example.test"));
    EXPECT_FALSE(IsInDomain("", "example.test"));
}

TEST(CertStoreReadMapperAdapterTest, MapperFailuresAreReportedAndLeaveTheStoreClosed)
{
    auto mapper = std::make_shared<FakeMapper>();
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
    second->Certificates = {Bytes(LoadDer("leaf.pem")), Bytes(LoadDer("intermediate.pem"))};
    auto a = std::make_shared<CCertStoreReadMapperAdapter>(first, ErrorReporter());
    auto b = std::make_shared<CCertStoreReadMapperAdapter>(second, ErrorReporter());
    CCompositeCertStore composite(a, b);
    ASSERT_TRUE(composite.Open());
    std::vector<uint32_t> lengths;
    for (Pki::CertContext* c = composite.EnumCertificates(nullptr); c; c = composite.EnumCertificates(c))
        lengths.push_back(c->EncodedLength);
    EXPECT_EQ(lengths, (std::vector<uint32_t>{static_cast<uint32_t>(first->Certificates[0].size()),
                                              static_cast<uint32_t>(second->Certificates[0].size()),
                                              static_cast<uint32_t>(second->Certificates[1].size())}));
    EXPECT_THROW(CCompositeCertStore(nullptr, b), std::runtime_error);
}

}  // namespace
}  // namespace Brix::Common::Library::CertificateUserManager
