/*
 * Checks chain policies and their helper functions against fixture certificates, covering empty
 * chains, issuer constraints and extended key usage. The expected numbers are status bits, with 0
 * meaning that nothing was objected to. Chains are listed leaf first, and where a test has a root
 * it goes to Check separately as the anchor.
 */
#include "pki/chain/ChainPolicy.h"
#include "pki/chain/testing/ChainFixtures.h"

#include <gtest/gtest.h>

namespace Brix::Pki
{
namespace
{

using Testing::LoadChainCertificate;

CountedPtr<X509CertificateCollection> Chain(std::initializer_list<const char*> names)
{
    auto chain = MakeCounted<X509CertificateCollection>();
    for (const char* name : names)
        chain->Add(LoadChainCertificate(name));
    return chain;
}

TEST(ChainPolicyTest, EmptyChainIsNotSignatureValidWhateverTheKind)
{
    auto empty = MakeCounted<X509CertificateCollection>();
    // An empty collection and a null one both report 0x8, so a chain with nothing in it cannot
    // pass for a valid one.
    for (int32_t kind : {0, 1, 3, 4})
        EXPECT_EQ(ChainPolicy(kind, nullptr).Check(empty.Get(), {}), 0x8u);
    EXPECT_EQ(ChainPolicy(0, nullptr).Check(nullptr, {}), 0x8u);
}

TEST(ChainPolicyTest, IssuersNeedCaAndKeyCertSign)
{
    auto root = LoadChainCertificate("root.pem");
    auto good = Chain({"leaf.pem", "intermediate.pem"});
    EXPECT_EQ(ChainPolicy(0, nullptr).Check(good.Get(), root), 0u);
    // A leaf (cA false) standing as an issuer breaks the constraints.
    auto bad = Chain({"localhost.pem", "leaf.pem"});
    EXPECT_EQ(ChainPolicy(0, nullptr).Check(bad.Get(), {}), 0x400u);
    // cA false fails an issuer even as the anchor; the leaf position is not examined.
    auto leaf = LoadChainCertificate("leaf.pem");
    EXPECT_EQ(CheckConstraints(*leaf, 1, false, true), 0x400u);
    EXPECT_EQ(CheckConstraints(*leaf, 0, false, false), 0u);
    // A real CA certificate passes in an issuer position, so the 0x400 above comes from the leaf
    // certificate and not from a nonzero position.
    EXPECT_EQ(CheckConstraints(*LoadChainCertificate("intermediate.pem"), 2, false, false), 0u);
}

TEST(ChainPolicyTest, ServerUsageFollowsTheUsageList)
{
    static constexpr uint32_t kServer[] = {0};
    static constexpr uint32_t kTimeStamping[] = {7};
    const ExtendedKeyUsageRequest server{1, 1, kServer};
    const ExtendedKeyUsageRequest timeStamping{1, 1, kTimeStamping};
    const ChainPolicyParameters serverParameters{3, &server, nullptr};
    const ChainPolicyParameters stampParameters{3, &timeStamping, nullptr};
    // This has the same usage list as stampParameters but 2 instead of 3 in the first field, and
    // the result for the same leaf changes from 0x200 to 0.
    const ChainPolicyParameters otherKind{2, &timeStamping, nullptr};
    auto leaf = LoadChainCertificate("leaf.pem");
    EXPECT_EQ(CheckServerUsage(*leaf, &serverParameters), 0u);
    EXPECT_EQ(CheckServerUsage(*leaf, &stampParameters), 0x200u);
    EXPECT_EQ(CheckServerUsage(*leaf, &otherKind), 0u);
    // Null parameters do not switch the check off: the leaf is still refused with 0x200.
    EXPECT_EQ(CheckServerUsage(*leaf, nullptr), 0x200u);
    // Without an extended key usage every usage is allowed.
    EXPECT_EQ(CheckServerUsage(*LoadChainCertificate("selfsigned.pem"), &stampParameters), 0u);
}

TEST(ChainPolicyTest, CodeSigningAndTimeStampingCheckEveryCertificate)
{
    auto chain = Chain({"leaf.pem", "intermediate.pem"});
    auto root = LoadChainCertificate("root.pem");
    EXPECT_EQ(ChainPolicy(1, nullptr).Check(chain.Get(), root), 0u);
    // Chain and root are the same as in the line before. Only the kind changes from 1 to 4, so the
    // 0x200 comes from the usage that kind 4 asks for.
    EXPECT_EQ(ChainPolicy(4, nullptr).Check(chain.Get(), root), 0x200u);
    auto localhost = Chain({"localhost.pem", "intermediate.pem"});
    // The intermediate and root passed kind 1 above, which leaves localhost.pem as the cause of
    // the 0x200.
    EXPECT_EQ(ChainPolicy(1, nullptr).Check(localhost.Get(), root), 0x200u);
}

}  // namespace
}  // namespace Brix::Pki
