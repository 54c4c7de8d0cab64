/*
 * Runs chain verification end to end: certificates are encoded into one data block, verified
 * against a store, and compared by result code and status bits. Trust comes from a watched
 * directory or from built-in roots, depending on the test. Stores are raw pointers that each test
 * must destroy, while the system store and directory beneath them are locals that have to outlive
 * them. Apart from the expiry case and the null pointer checks, verification uses the current
 * time, so the fixtures must be valid when the tests run.
 */
#include "pki/chain/TrustResult.h"
#include "pki/chain/VerificationStore.h"
#include "pki/chain/X509Chain.h"
#include "pki/chain/testing/ChainFixtures.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace Brix::Pki
{
namespace
{

using Testing::LoadDer;
using Testing::TemporaryDirectory;

constexpr uint32_t kServerFlags = 0xFB;

// One row of the table: what the system directory holds, the chain to send (leaf first), the host
// name, and the expected outcome. Result and Status are separate expectations, since a host
// mismatch gives result 53 while the status stays 0.
struct VerifyCase
{
    // Also becomes the suffix of the test name, so it must be unique and made of characters
    // GoogleTest accepts there.
    const char* Name;
    bool RootInStore;
    bool CrlInStore;
    std::vector<std::string> Chain;
    const char* Host;
    int32_t Result;
    uint32_t Status;
};

class VerifyChainTest : public ::testing::TestWithParam<VerifyCase>
{
};

TEST_P(VerifyChainTest, GivesTheResultAndStatus)
{
    const VerifyCase& c = GetParam();
    TemporaryDirectory directory;
    if (c.RootInStore)
        directory.Copy("root.pem", "root.pem");
    // The list is also present in cases whose leaf is not revoked, which shows that its mere
    // presence does not make a good chain fail.
    if (c.CrlInStore)
        directory.Copy("revoked.crl", "intermediate.crl");
    // Declared after the directory and before the verification store, so that teardown runs in
    // reverse: store, system store, then files.
    auto system = Testing::MakeDirectoryStore(directory.Path());
    CertificateStore* store = CreateVerificationStore(system.get(), true, 1, nullptr, nullptr);
    ASSERT_NE(store, nullptr);

    std::vector<ByteArray> certificates;
    for (const std::string& name : c.Chain)
        certificates.push_back(LoadDer(name));
    const std::vector<uint8_t> data = EncodeChainData(certificates);
    // Starts with every bit set, so an expected status of 0 proves that the call wrote it.
    uint32_t status = 0xFFFFFFFF;
    const int32_t result =
        VerifyEncodedChainForHost(store, data.data(), static_cast<uint32_t>(data.size()), std::time(nullptr),
                                  kServerFlags, nullptr, &status, c.Host);
    // EXPECT and not ASSERT, because a fatal failure would return before the store is destroyed.
    EXPECT_EQ(result, c.Result) << FormatTrustResult(result, status);
    EXPECT_EQ(status, c.Status) << FormatTrustResult(result, status);
    DestroyVerificationStore(store);
}

// The failing rows differ in where the chain breaks. Without the root or the intermediate it stays
// incomplete: result 42 with 0x10000. A self-signed certificate is complete but not trusted:
// result 6 with 0x20. A revoked leaf gives 44 with 0x4.
INSTANTIATE_TEST_SUITE_P(
    Chains, VerifyChainTest,
    ::testing::Values(
        VerifyCase{"RightHost", true, true, {"leaf.pem", "intermediate.pem"}, "hub.example.test", 0, 0},
        VerifyCase{
            "HostInOtherCase", true, false, {"leaf.pem", "intermediate.pem"}, "HUB.Example.Test", 0, 0},
        VerifyCase{"OtherHost", true, false, {"leaf.pem", "intermediate.pem"}, "other.example.test", 53, 0},
        VerifyCase{"NoHost", true, false, {"leaf.pem", "intermediate.pem"}, nullptr, 0, 0},
        VerifyCase{
            "MissingRoot", false, false, {"leaf.pem", "intermediate.pem"}, "hub.example.test", 42, 0x10000},
        VerifyCase{"MissingIntermediate", true, false, {"leaf.pem"}, "hub.example.test", 42, 0x10000},
        VerifyCase{"UntrustedSelfSigned", true, false, {"selfsigned.pem"}, "hub.example.test", 6, 0x20},
        VerifyCase{
            "RevokedLeaf", true, true, {"revoked.pem", "intermediate.pem"}, "hub.example.test", 44, 0x4},
        VerifyCase{"Localhost", true, true, {"localhost.pem", "intermediate.pem"}, "localhost", 0, 0},
        VerifyCase{
            "LocalhostOtherName", true, true, {"localhost.pem", "intermediate.pem"}, "localhost2", 53, 0},
        VerifyCase{"TrustedRootAlone", true, false, {"root.pem"}, nullptr, 0, 0}),
    [](const ::testing::TestParamInfo<VerifyCase>& info) { return info.param.Name; });

// Gives each test a store without system store or built-in roots, which is enough for input that
// is refused before trust is decided.
class ChainDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_store = CreateVerificationStore(nullptr, false, 1, nullptr, nullptr);
        // A fatal failure here makes GoogleTest skip the test body, so Verify does not run with a
        // null store.
        ASSERT_NE(m_store, nullptr);
    }
    void TearDown() override { DestroyVerificationStore(m_store); }
    // Takes the length apart from the vector, so a test can state one that does not match the
    // data.
    int32_t Verify(const std::vector<uint8_t>& data, uint32_t length, uint32_t* status)
    {
        return VerifyEncodedChainPlain(m_store, data.data(), length, std::time(nullptr), kServerFlags,
                                       status);
    }
    CertificateStore* m_store = nullptr;
};

TEST_F(ChainDataTest, MalformedRecordsAreRefusedBeforeTheStatusIsWritten)
{
    std::vector<uint8_t> data = EncodeChainData({LoadDer("leaf.pem")});
    // An arbitrary marker: it must still be 77 after all the refusals below.
    uint32_t status = 77;
    // The length field exceeds the remaining bytes by one.
    EXPECT_EQ(Verify(data, static_cast<uint32_t>(data.size()) - 1, &status), LVT_InvalidChainData);
    // Three bytes are too few even for the length field in front of a certificate.
    EXPECT_EQ(Verify(data, 3, &status), LVT_InvalidChainData);
    EXPECT_EQ(Verify(data, 0, &status), LVT_InvalidParameter);
    // The stated length is far beyond the vector's end, so it has to be refused before the data is
    // read.
    EXPECT_EQ(Verify(data, 0x1000000, &status), LVT_InvalidParameter);
    // Read as a little-endian length of 4 and four bytes of content, this record is framed
    // correctly, but its content is not a DER certificate.
    std::vector<uint8_t> garbage = {4, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(Verify(garbage, 8, &status), LVT_InvalidChainData);
    EXPECT_EQ(status, 77u);
    EXPECT_EQ(VerifyEncodedChainPlain(m_store, nullptr, 8, 0, kServerFlags, &status), LVT_InvalidPointer);
    EXPECT_EQ(VerifyEncodedChainPlain(m_store, data.data(), 8, 0, kServerFlags, nullptr), LVT_InvalidPointer);
}

TEST(VerificationStoreTest, ModesOutsideOneTwoAndFourAreRefused)
{
    for (int32_t mode : {0, 3, 5, 6, 7})
        EXPECT_EQ(CreateVerificationStore(nullptr, false, mode, nullptr, nullptr), nullptr) << mode;
    // 10 is 8 + 2. It is accepted although it is none of 1, 2 and 4, while the refused 3, 5, 6 and
    // 7 combine those bits.
    CertificateStore* store = CreateVerificationStore(nullptr, false, 10, nullptr, nullptr);
    EXPECT_NE(store, nullptr);
    DestroyVerificationStore(store);
    // Asking for the system store without passing one is refused, even with a valid mode.
    EXPECT_EQ(CreateVerificationStore(nullptr, true, 1, nullptr, nullptr), nullptr);
}

TEST(VerificationStoreTest, BuiltInRootsFromTheRootsFileAreTrusted)
{
    BuiltInRoots roots;
    // The one file fills both root lists, with one certificate in each.
    ASSERT_TRUE(LoadBuiltInRoots(Testing::ChainDataPath("roots.pem"), roots));
    ASSERT_EQ(roots.ProductRoots.size(), 1u);
    ASSERT_EQ(roots.CodeSigningRoots.size(), 1u);
    // No system store is given, so the trusted result below has to rest on the built-in roots.
    CertificateStore* store = CreateVerificationStore(nullptr, false, 4, nullptr, &roots);
    ASSERT_NE(store, nullptr);
    const std::vector<uint8_t> data = EncodeChainData({LoadDer("leaf.pem"), LoadDer("intermediate.pem")});
    uint32_t status = 0;
    EXPECT_EQ(
        VerifyEncodedChainForHost(store, data.data(), static_cast<uint32_t>(data.size()), std::time(nullptr),
                                  kServerFlags, nullptr, &status, "hub.example.test"),
        LVT_Trusted);
    DestroyVerificationStore(store);
}

TEST(X509ChainTest, ElementsHoldLeafAndIntermediateAndRootTheStoreCopy)
{
    BuiltInRoots roots;
    ASSERT_TRUE(LoadBuiltInRoots(Testing::ChainDataPath("roots.pem"), roots));
    CertificateStore* store = CreateVerificationStore(nullptr, false, 4, nullptr, &roots);
    ASSERT_NE(store, nullptr);
    auto extra = MakeCounted<X509CertificateCollection>();
    auto leaf = Testing::LoadChainCertificate("leaf.pem");
    // The intermediate is offered only as an extra certificate. The root is not offered, so the
    // chain must take it from the store.
    extra->Add(Testing::LoadChainCertificate("intermediate.pem"));
    {
        // The inner scopes end each chain object before the store it points to is destroyed.
        X509Chain chain(store);
        chain.SetExtraCertificates(extra);
        EXPECT_EQ(chain.Build(leaf, kServerFlags, std::time(nullptr), nullptr), LVT_Trusted);
        ASSERT_TRUE(chain.GetElements());
        // Leaf and intermediate are counted here, while the root is reported by GetRoot.
        EXPECT_EQ(chain.GetElements()->GetCount(), 2);
        // Compares encodings because the root in the chain and the one loaded here are different
        // objects.
        EXPECT_EQ(X509Certificate::CompareEncoded(chain.GetRoot().Get(),
                                                  Testing::LoadChainCertificate("root.pem").Get()),
                  0);
        // A chain object can be built once. The same arguments now give LVT_Unexpected, so the
        // next block makes a new object.
        EXPECT_EQ(chain.Build(leaf, kServerFlags, std::time(nullptr), nullptr), LVT_Unexpected);
    }
    {
        // Expired at the verification time: the time check names it.
        X509Chain chain(store);
        chain.SetExtraCertificates(extra);
        // One second past the end of validity, the earliest whole second at which the leaf has
        // expired.
        const int64_t later = leaf->GetNotAfter() + 1;
        EXPECT_EQ(chain.Build(leaf, kServerFlags, later, nullptr), LVT_CertificateIsntValidNow_Expirated);
        // Tests the single bit, which leaves room for other status bits beside it.
        EXPECT_NE(chain.GetStatus() & X509CSF_NotTimeValid, 0u);
    }
    DestroyVerificationStore(store);
}

TEST(SystemStoreTest, VerificationSeesARootThatAppearsInTheWatchedDirectory)
{
    TemporaryDirectory directory;
    // An interval of 5 in place of the default 5000 makes the store notice the new file soon.
    auto system = Testing::MakeDirectoryStore(directory.Path(), 5);
    CertificateStore* store = CreateVerificationStore(system.get(), true, 1, nullptr, nullptr);
    ASSERT_NE(store, nullptr);
    const std::vector<uint8_t> data = EncodeChainData({LoadDer("leaf.pem"), LoadDer("intermediate.pem")});
    uint32_t status = 0;
    auto verify = [&]
    {
        return VerifyEncodedChainForHost(store, data.data(), static_cast<uint32_t>(data.size()),
                                         std::time(nullptr), kServerFlags, nullptr, &status,
                                         "hub.example.test");
    };
    EXPECT_EQ(verify(), LVT_NotTrusted);
    EXPECT_TRUE(system->IsOpen());  // kept open while watched

    directory.Copy("root.pem", "root.pem");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the root to show up in the verification store itself. The deadline turns a missed
    // change into a failed expectation below instead of an endless loop.
    while (store->GetCertificates(0)->GetCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The same store object now trusts the chain, so a change in the directory needs no new store.
    EXPECT_EQ(verify(), LVT_Trusted);
    EXPECT_EQ(status, 0u);
    DestroyVerificationStore(store);
}

}  // namespace
}  // namespace Brix::Pki
