/*
 * Runs signed-data parsing and verification against files in data/ and checks the exact result
 * codes. LoadSignedData unwraps the outer ContentInfo and hands its content to SignedData::Parse;
 * the tests then call VerifySignature or Verify, some of them repeatedly on one object to show
 * that a later result replaces the earlier one. The cases cover attached and detached content, a
 * changed byte, a signer named by key identifier, chain building with and without the root, and
 * malformed input.
 */
#include "pki/pkcs7/SignedData.h"

#include "pki/chain/TrustResult.h"
#include "pki/chain/VerificationStore.h"
#include "pki/chain/testing/ChainFixtures.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>

namespace Brix::Pki::CPKCS7
{
namespace
{

constexpr const char* kDataType = "1.2.840.113549.1.7.1";

// The path is relative, so the tests must run from the directory that holds data/. A file that
// cannot be opened reads as empty text, not as an error.
ByteArray ReadBytes(const std::string& name)
{
    std::ifstream in("data/" + name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ByteArray bytes;
    bytes.Assign(static_cast<int64_t>(text.size()), text.data());
    return bytes;
}

/// The signed data inside a DER ContentInfo file; also checks the outer type.
CountedPtr<SignedData> LoadSignedData(const ByteArray& der)
{
    CountedPtr<ContentInfo> outer = ContentInfo::Parse(der, false);
    if (!outer || !outer->GetContentType().Equals(SignedData::kSignedDataType))
        return {};
    return SignedData::Parse(outer->GetContent(), false);
}

TEST(SignedDataTest, AttachedSignatureVerifiesWithTheLeafAsSigner)
{
    CountedPtr<SignedData> data = LoadSignedData(ReadBytes("attached.p7"));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->GetContentInfo()->GetContentType().Equals(kDataType));
    EXPECT_EQ(data->GetCertificates()->GetCount(), 2);
    ASSERT_EQ(data->VerifySignature(kDataType), LVT_Trusted);
    auto leaf = Testing::LoadChainCertificate("leaf.pem");
    EXPECT_EQ(X509Certificate::CompareEncoded(data->GetSignerCertificate().Get(), leaf.Get()), 0);
    // The same object is verified again with another expected type: the failure must also clear
    // the signer certificate that the first call found.
    EXPECT_EQ(data->VerifySignature("1.2.840.113549.1.9.16.1.4"), LVT_DifferentContentType);
    EXPECT_FALSE(data->GetSignerCertificate());
}

TEST(SignedDataTest, ChangedContentByteGivesDifferentHash)
{
    ByteArray der = ReadBytes("attached.p7");
    const std::string marker = "Signed content";
    const std::string text(reinterpret_cast<const char*>(der.Data()), static_cast<size_t>(der.Length()));
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Turns the 'S' (0x53) into 's' (0x73). The length stays the same, so the DER still parses and
    // only the digest differs.
    der.Data()[at] ^= 0x20;
    CountedPtr<SignedData> data = LoadSignedData(der);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->VerifySignature(kDataType), LVT_DifferentHash);
}

TEST(SignedDataTest, SignerNamedByKeyIdentifierIsNotFound)
{
    CountedPtr<SignedData> data = LoadSignedData(ReadBytes("keyid.p7"));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetSignerInfo()->GetVersion(), 3);
    // MatchesCertificate compares issuer and serial number, and Read leaves the issuer empty for
    // this signer.
    EXPECT_EQ(data->VerifySignature(kDataType), LVT_SignedData_CertificateNotFound);
}

TEST(SignedDataTest, DetachedSignatureNeedsItsData)
{
    CountedPtr<SignedData> data = LoadSignedData(ReadBytes("detached.p7"));
    ASSERT_TRUE(data);
    // Missing data and wrong data give the same code.
    EXPECT_EQ(data->VerifySignature(kDataType), LVT_DifferentHash);
    const ByteArray content = ReadBytes("content.txt");
    EXPECT_EQ(data->VerifySignature(kDataType, &content), LVT_Trusted);
    ByteArray other;
    other.Assign(5, "other");
    EXPECT_EQ(data->VerifySignature(kDataType, &other), LVT_DifferentHash);
}

TEST(SignedDataTest, VerifyBuildsTheSignersChainToTheStoresRoot)
{
    Testing::TemporaryDirectory directory;
    auto system = Testing::MakeDirectoryStore(directory.Path());
    CertificateStore* untrusted = CreateVerificationStore(system.get(), true, 1, nullptr, nullptr);
    ASSERT_NE(untrusted, nullptr);
    CountedPtr<SignedData> data = LoadSignedData(ReadBytes("attached.p7"));
    ASSERT_TRUE(data);
    // The directory holds no root yet, so the chain cannot end in a trusted certificate.
    EXPECT_EQ(data->Verify(untrusted, 0xFB, std::time(nullptr), kDataType), LVT_NotTrusted);
    EXPECT_FALSE(data->IsVerified());
    DestroyVerificationStore(untrusted);

    directory.Copy("root.pem", "root.pem");
    auto withRoot = Testing::MakeDirectoryStore(directory.Path());
    CertificateStore* store = CreateVerificationStore(withRoot.get(), true, 1, nullptr, nullptr);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(data->Verify(store, 0xFB, std::time(nullptr), kDataType), LVT_Trusted);
    EXPECT_TRUE(data->IsVerified());
    // The signer's certificate and the root.
    EXPECT_EQ(data->GetChain()->GetElements()->GetCount(), 2);
    DestroyVerificationStore(store);
}

TEST(SignedDataTest, MalformedInputDoesNotParse)
{
    // Empty input first, then a certificate: well-formed DER, but with neither of the expected
    // structures.
    EXPECT_FALSE(ContentInfo::Parse(ByteArray(), false));
    EXPECT_FALSE(ContentInfo::Parse(Testing::LoadDer("leaf.pem"), false));
    EXPECT_FALSE(SignedData::Parse(Testing::LoadDer("leaf.pem"), false));
}

}  // namespace
}  // namespace Brix::Pki::CPKCS7
