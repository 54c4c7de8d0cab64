/*
 * Checks how DER algorithm identifiers and dotted OID texts map to the numeric hash ids. The first
 * two tests decode hexadecimal DER through the ASN.1 parser into an AlgorithmIdentifier, one for
 * plain identifiers and one for RSA-PSS parameters. The last calls the OID lookup directly,
 * including near misses.
 */
#include "pki/crypto/AlgorithmIdentifier.h"
#include "pki/testing/Hex.h"

#include <gtest/gtest.h>

#include <string>

namespace Brix::Pki
{
namespace
{

CountedPtr<AlgorithmIdentifier> Identifier(const std::string& hex)
{
    const auto octets = Testing::FromHex(hex);
    ByteArray bytes;
    // A failed expectation here is recorded without stopping, so the null node is handled below
    // and the caller sees an empty pointer.
    EXPECT_TRUE(bytes.Assign(static_cast<int64_t>(octets.size()), octets.data()));
    CountedPtr<ASN1> node = ASN1::Create(bytes, false);
    EXPECT_TRUE(node);
    return node ? AlgorithmIdentifier::Create(*node) : CountedPtr<AlgorithmIdentifier>();
}

TEST(AlgorithmIdentifierTest, SignatureAndDigestIdentifiers)
{
    // In the first row, 30 0d opens a SEQUENCE of 13 bytes: 11 for the OID element and 2 for the
    // NULL. The second row drops the NULL, so its length is 0b, or 11. A hash of 0 on a row that
    // parses means the algorithm is accepted without a hash id, as for Ed448. Some rejected rows
    // are well-formed DER whose OID is not accepted.
    const struct
    {
        const char* name;
        std::string der;
        bool parses;
        int32_t hash;
    } cases[] = {
        {"sha256WithRSAEncryption", "300d06092a864886f70d01010b0500", true, 5},
        {"sha256WithRSAEncryption without NULL", "300b06092a864886f70d01010b", true, 5},
        {"ecdsa-with-SHA256", "300a06082a8648ce3d040302", true, 5},
        {"sha224WithRSAEncryption", "300d06092a864886f70d01010e0500", true, 4},
        {"id-rsassa-pkcs1-v1_5-with-sha3-256", "300d060960864801650304030a0500", true, 10},
        {"Ed25519", "300506032b6570", true, 7},
        {"Ed448", "300506032b6571", true, 0},
        {"ML-DSA-65", "300b0609608648016503040312", true, 0},
        {"ecdsa-with-SHA224", "300a06082a8648ce3d040301", false, 0},
        {"SHA-224 digest", "300b0609608648016503040204", false, 0},
        {"three children", "300f06092a864886f70d01010b05000500", false, 0},
        {"not a SEQUENCE",
         "3105"
         "06032b6570",
         false, 0},
        {"no OID first",
         "3003"
         "020101",
         false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountedPtr<AlgorithmIdentifier> identifier = Identifier(c.der);
        ASSERT_EQ(static_cast<bool>(identifier), c.parses);
        if (identifier)
        {
            EXPECT_EQ(identifier->HashAlgorithmId, c.hash);
            // Identifiers other than RSA-PSS must not carry PSS parameters.
            EXPECT_TRUE(identifier->PssParameters.IsEmpty());
        }
    }
}

TEST(AlgorithmIdentifierTest, RsaPssParameters)
{
    // The SEQUENCE holds only the OID, so every value below is a default: SHA-1 (id 3) for both
    // the hash and the mask, and a 20-byte salt.
    CountedPtr<AlgorithmIdentifier> defaults = Identifier("300b06092a864886f70d01010a");
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->Oid.Equals("1.2.840.113549.1.1.10"));
    EXPECT_EQ(defaults->HashAlgorithmId, 3);
    ASSERT_TRUE(defaults->PssParameters);
    EXPECT_EQ(defaults->PssParameters->MaskGeneration, 1);
    EXPECT_EQ(defaults->PssParameters->MaskHash, 3);
    EXPECT_EQ(defaults->PssParameters->SaltLength, 20);

    // SHA-256 for the hash and MGF1, salt 32, and a trailer field that is skipped.
    CountedPtr<AlgorithmIdentifier> sha256 = Identifier(
        "304606092a864886f70d01010a3039a00f300d06096086480165030402010500a11c301a06092a864886f70d010108300d06"
        "09608648"
        "0165030402010500a203020120a303020101");
    // The fields are tagged a0 to a3 in the order hash, mask generation, salt length and trailer.
    // The salt field a203020120 wraps the INTEGER 0x20, which is 32.
    ASSERT_TRUE(sha256);
    EXPECT_EQ(sha256->HashAlgorithmId, 5);
    ASSERT_TRUE(sha256->PssParameters);
    EXPECT_EQ(sha256->PssParameters->MaskHash, 5);
    EXPECT_EQ(sha256->PssParameters->SaltLength, 32);

    // A mask generation function other than MGF1.
    EXPECT_FALSE(Identifier(
        "302b06092a864886f70d01010a301ea11c301a06092a864886f70d010109300d06096086480165030402010500"));
}

TEST(AlgorithmIdentifierTest, OidTableMatchesWholeTextsExactly)
{
    const struct
    {
        const char* oid;
        bool known;
        int32_t hash;
    } cases[] = {{"1.2.840.113549.2.2", true, 1},
                 {"1.3.14.3.2.3", true, 2},
                 {"1.2.840.10045.4.1", true, 3},
                 {"2.16.840.1.101.3.4.2.3", true, 7},
                 {"2.16.840.1.101.3.4.3.13", true, 9},
                 {"2.16.840.1.101.3.4.3.16", true, 12},
                 {"1.3.101.113", true, 0},
                 {"1.3.101.11", false, 0},
                 {"1.3.101.1120", false, 0},
                 {"", false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.oid);
        CTextBuffer text;
        ASSERT_TRUE(text.Assign(c.oid));
        // Starting at -1 shows that a failed lookup also writes the result, setting it to 0.
        int32_t hash = -1;
        EXPECT_EQ(OidToHashId(text, &hash), c.known);
        EXPECT_EQ(hash, c.hash);
    }
    // A default buffer has a null text pointer, unlike the assigned ones above, and must be
    // refused in the same way.
    int32_t hash = -1;
    EXPECT_FALSE(OidToHashId(CTextBuffer(), &hash));
    EXPECT_EQ(hash, 0);
}

}  // namespace
}  // namespace Brix::Pki
