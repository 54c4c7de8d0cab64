/*
 * Feeds hand-built packet bytes and one exported key to the OpenPGP packet readers, and checks
 * their numeric results together with the parsed fields. A ByteStream wraps the bytes, and its
 * Binary reader is passed from the header reader to the body reader, so the header must be read
 * first. RecordingHash replaces a real digest where a test has to see which bytes are hashed or
 * has to fix the digest value. The DSA tests use a group small enough to work out by hand.
 */
#include "pki/openpgp/PgpPackets.h"
#include "pki/openpgp/tests/PgpFixtures.h"
#include "pki/testing/Hex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace Brix::Pki
{
namespace
{

using Testing::ByteStream;
using Testing::FromHex;

TEST(PgpPacketsTest, PacketHeaderLengthForms)
{
    struct Case
    {
        const char* Bytes;
        int32_t Result;
        uint8_t Tag;
        uint32_t BodyLength;
        uint32_t HeaderLength;
    };
    // A new-format tag byte is c0 plus the tag. Two length bytes mean ((first - 192) << 8) +
    // second + 192: c2c001 gives 0 + 1 + 192 = 193 and c2dfff gives 7936 + 255 + 192 = 8383. An
    // old-format byte holds the tag in bits 2 to 5 and the size of the length in the low two bits,
    // so 89010a is tag 2 with length 0x010a = 266. 7f lacks the top bit and gives 14, a lone c2
    // ends before its length and gives 15, and an empty stream gives 1.
    const Case cases[] = {
        {"c2bf", 0, 2, 191, 2},
        {"c2c001", 0, 2, 193, 3},
        {"c2dfff", 0, 2, 8383, 3},
        {"c2e0", 13, 2, 0, 0},
        {"c2ff00002000", 0, 2, 8192, 6},
        {"8805", 0, 2, 5, 2},
        {"89010a", 0, 2, 266, 3},
        {"8a00010000", 0, 2, 65536, 5},
        {"8b", 13, 2, 0, 0},
        {"7f05", 14, 0, 0, 0},
        {"c2", 15, 2, 0, 0},
        {"", 1, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        ByteStream stream(FromHex(c.Bytes));
        PgpPacketHeader header;
        EXPECT_EQ(ReadPacketHeader(&header, &stream.Binary), c.Result) << c.Bytes;
        if (c.Result == 0)
        {
            EXPECT_EQ(header.Tag, c.Tag) << c.Bytes;
            EXPECT_EQ(header.BodyLength, c.BodyLength) << c.Bytes;
            EXPECT_EQ(header.HeaderLength, c.HeaderLength) << c.Bytes;
        }
        else if (c.Result == 13)
        {
            // A partial length (c2e0) and an indeterminate one (8b) both give 13, but the tag has
            // already been set by then.
            EXPECT_EQ(header.Tag, c.Tag) << c.Bytes;
        }
    }
    PgpPacketHeader header;
    // A null stream gives 11, which keeps it apart from the 1 of an empty stream.
    EXPECT_EQ(ReadPacketHeader(&header, nullptr), 11);
}

/// A v4 signature body with the given hashed and unhashed subpacket areas.
std::vector<uint8_t> SignatureBody(const std::string& hashedHex, const std::string& unhashedHex)
{
    // Version 4, signature type 0, public-key algorithm 1 (RSA) and hash algorithm 8 (SHA-256).
    std::vector<uint8_t> body = {4, 0x00, 1, 8};
    for (const std::string& area : {hashedHex, unhashedHex})
    {
        std::vector<uint8_t> bytes = FromHex(area);
        // Each area is preceded by its byte count in two big-endian bytes; an empty area still
        // contributes 00 00.
        body.push_back(static_cast<uint8_t>(bytes.size() >> 8));
        body.push_back(static_cast<uint8_t>(bytes.size()));
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    // The left 16 bits of the hash, then one number: a bit count of 8 and its single byte. The
    // reader reports the declared count, although 7F itself needs only seven bits.
    body.insert(body.end(), {0xAB, 0xCD, 0x00, 0x08, 0x7F});
    return body;
}

TEST(PgpPacketsTest, IssuerKeyIdIsFoundInEitherArea)
{
    struct Case
    {
        const char* Hashed;
        const char* Unhashed;
        int32_t Result;
        const char* KeyId;
    };
    // A subpacket's length includes its type byte: 05 02 is a creation time with four data bytes,
    // 09 10 an issuer key ID with eight. Without an issuer in either area the result is 10. The
    // last two rows give 15 because the data is cut short: 0910 has four of its eight bytes, and
    // 2002 promises 31 bytes but has none.
    const Case cases[] = {
        {"05020000000a", "0910 1122334455667788", 0, "1122334455667788"},
        {"0910 8877665544332211 05020000000a", "", 0, "8877665544332211"},
        {"05020000000a", "05020000000b", 10, nullptr},
        {"05020000000a", "", 10, nullptr},
        {"", "0910 11223344", 15, nullptr},
        {"", "2002", 15, nullptr},
    };
    for (const Case& c : cases)
    {
        auto strip = [](const char* hex)
        {
            std::string digits;
            for (const char* p = hex; *p; ++p)
                if (*p != ' ')
                    digits += *p;
            return digits;
        };
        ByteStream stream(SignatureBody(strip(c.Hashed), strip(c.Unhashed)));
        PgpSignature signature;
        EXPECT_EQ(ReadSignature(&signature, &stream.Binary), c.Result) << c.Hashed << " / " << c.Unhashed;
        if (c.KeyId)
        {
            EXPECT_EQ(Testing::ToHex(signature.IssuerKeyId, 8), c.KeyId);
            EXPECT_EQ(Testing::ToHex(signature.HashLeft16, 2), "abcd");
            EXPECT_EQ(signature.First.Bits, 8);
            EXPECT_EQ(signature.First.Bytes[0], 0x7F);
        }
    }
}

TEST(PgpPacketsTest, SubpacketHeaderForms)
{
    struct Case
    {
        const char* Bytes;
        uint32_t Available;
        int32_t Result;
        uint32_t Length;
        uint8_t Type;
        uint8_t HeaderLength;
    };
    // HeaderLength counts the length bytes and the type byte. c00010 has the length ((0xc0 - 192)
    // << 8) + 0 + 192 = 192 and a header of 3, so with two bytes available the type is missing and
    // the result is 15. Only the header has to fit: 0510 succeeds although its length of 5 reaches
    // beyond the two bytes given.
    const Case cases[] = {
        {"0510", 2, 0, 5, 0x10, 2},           {"c00010", 3, 0, 192, 0x10, 3}, {"c000", 2, 15, 0, 0, 0},
        {"ff0000010010", 6, 0, 256, 0x10, 6}, {"ff00000100", 5, 15, 0, 0, 0}, {"05", 1, 15, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = FromHex(c.Bytes);
        PgpSubpacketHeader header;
        EXPECT_EQ(ParseSubpacketHeader(&header, bytes.data(), c.Available), c.Result) << c.Bytes;
        if (c.Result == 0)
        {
            EXPECT_EQ(header.Length, c.Length);
            EXPECT_EQ(header.Type, c.Type);
            EXPECT_EQ(header.HeaderLength, c.HeaderLength);
        }
    }
    PgpSubpacketHeader header;
    EXPECT_EQ(ParseSubpacketHeader(&header, nullptr, 4), 11);
}

TEST(PgpPacketsTest, FingerprintAndKeyIdEqualGpgs)
{
    std::unique_ptr<PgpPublicKeyPacket> signer = Testing::LoadPublicKey("signer.pub");
    ASSERT_TRUE(signer);
    const std::vector<uint8_t> fpr = Testing::ReadTestData("signer.fpr");
    std::string expected(fpr.begin(), fpr.begin() + 40);
    // ToHex writes lower-case digits, so the fixture's digits are folded to match. The cast keeps
    // a negative char away from tolower, which is undefined for it.
    for (char& c : expected)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Testing::ToHex(signer->Fingerprint, 20), expected);
    // A version 4 key ID is the last 8 of the 20 fingerprint bytes, which are the hex digits from
    // 24 on.
    EXPECT_EQ(Testing::ToHex(signer->Key.KeyId, 8), expected.substr(24));
    EXPECT_EQ(signer->Version, 4);
    EXPECT_EQ(signer->Key.Kind, PgpKeyMaterial::kRsa);
    EXPECT_EQ(signer->Key.Numbers[0].Bits, 2048);
    EXPECT_TRUE(IsKeyComplete(&signer->Key));
}

TEST(PgpPacketsTest, KeyPacketsOtherThanVersion4AreRefused)
{
    // Tag 6, a public key, whose body begins with version 3; that version gives 16.
    ByteStream stream(FromHex("c60603000000000100"));
    PgpPacketHeader header;
    ASSERT_EQ(ReadPacketHeader(&header, &stream.Binary), 0);
    PgpPublicKeyPacket packet;
    EXPECT_EQ(ReadPublicKeyPacket(&packet, &stream.Binary, &header), 16);
    // Tag 13 is a User ID, so the key reader is handed a header of the wrong kind.
    PgpPacketHeader userIdHeader{13, 1, 5, 2};
    EXPECT_EQ(ReadPublicKeyPacket(&packet, &stream.Binary, &userIdHeader), 15);
    PgpKeyMaterial key;
    EXPECT_EQ(ReadKeyMaterial(&key, &stream.Binary, 22), 6);
}

/// Records the bytes it is given, to see what a signature hashes.
class RecordingHash : public HashAlgorithm
{
public:
    void Initialize() override { Bytes.clear(); }
    void Update(const uint8_t* data, size_t offset, size_t length) override
    {
        // Null data adds nothing, which lets Final be called with no last piece.
        if (data)
            Bytes.insert(Bytes.end(), data + offset, data + offset + length);
    }
    const uint8_t* Final(const uint8_t* data, size_t offset, size_t length) override
    {
        Update(data, offset, length);
        return Digest;
    }
    const uint8_t* GetHashValue() const override { return Digest; }
    int32_t GetHashSize() const override { return 2; }
    int32_t GetAlgorithmId() const override { return 5; }

    std::vector<uint8_t> Bytes;
    uint8_t Digest[2] = {0x12, 0x34};
};

TEST(PgpPacketsTest, TrailerOfALargeHashedArea)
{
    PgpSignature signature;
    signature.Version = 4;
    signature.Type = 0;
    // No such algorithm is supported, so the check can get as far as the left 16 bits and then
    // stop with 6, without needing any key numbers.
    signature.PublicKeyAlgorithm = 99;
    signature.HashAlgorithm = 8;
    // The area's bytes lie directly behind the struct, so both must come from one allocation.
    auto* area = static_cast<PgpSubpacketArea*>(std::malloc(sizeof(PgpSubpacketArea) + 0xFFFA));
    ASSERT_NE(area, nullptr);
    area->Length = 0xFFFA;
    std::memset(area->Bytes(), 0x55, 0xFFFA);
    signature.HashedArea = area;
    signature.HashLeft16[0] = 0x12;
    signature.HashLeft16[1] = 0x34;
    RecordingHash hash;
    PgpKeyMaterial key;
    EXPECT_EQ(FinishAndCheckSignature(&signature, &hash, &key), 6);
    ASSERT_EQ(hash.Bytes.size(), 6u + 0xFFFA + 6u);
    EXPECT_EQ(Testing::ToHex(hash.Bytes.data(), 6), "04006308fffa");
    // The trailer is 04 ff and the hashed length in four big-endian bytes. The 6 leading bytes and
    // the 0xFFFA area bytes make 0x10000, which would wrap to zero in a 16-bit count.
    EXPECT_EQ(Testing::ToHex(hash.Bytes.data() + hash.Bytes.size() - 6, 6), "04ff00010000");

    // The left 16 bits are compared before the algorithm is looked at, so the mismatch gives 3 and
    // no longer 6.
    signature.HashLeft16[1] = 0x35;
    hash.Initialize();
    EXPECT_EQ(FinishAndCheckSignature(&signature, &hash, &key), 3);
}

TEST(PgpPacketsTest, UserIdsAndKeyLists)
{
    ByteStream stream(FromHex("cd03616263"));
    PgpPacketHeader header;
    ASSERT_EQ(ReadPacketHeader(&header, &stream.Binary), 0);
    PgpUserId userId;
    ASSERT_EQ(ReadUserId(&userId, &stream.Binary, &header), 0);
    EXPECT_TRUE(UserIdEquals(&userId, 3, reinterpret_cast<const uint8_t*>("abc")));
    EXPECT_FALSE(UserIdEquals(&userId, 3, reinterpret_cast<const uint8_t*>("abd")));
    // The lengths must be equal too, so neither a prefix nor an empty text matches.
    EXPECT_FALSE(UserIdEquals(&userId, 2, reinterpret_cast<const uint8_t*>("ab")));
    EXPECT_FALSE(UserIdEquals(&userId, 0, reinterpret_cast<const uint8_t*>("")));
    RecordingHash hash;
    ASSERT_EQ(HashUserId(&userId, &hash), 0);
    // A User ID is hashed as b4, its length in four big-endian bytes, then its text.
    EXPECT_EQ(Testing::ToHex(hash.Bytes.data(), hash.Bytes.size()), "b400000003616263");

    const uint8_t a[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const uint8_t b[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    PgpKeyMaterial first;
    PgpKeyMaterial second;
    // The keys only point at their IDs, so these arrays must outlive them.
    first.KeyId = a;
    second.KeyId = b;
    PgpKeyMaterial* keys[] = {&first, &second};
    const PgpKeyList list{2, keys};
    EXPECT_EQ(FindKeyIndex(&list, b), 1);
    EXPECT_EQ(FindKeyIndex(&list, reinterpret_cast<const uint8_t*>("xxxxxxxx")), -1);
    EXPECT_EQ(FindKeyIndex(nullptr, a), -1);
    const uint8_t* ids[] = {b};
    const PgpKeyIdList idList{1, ids};
    EXPECT_TRUE(IsKeyIdListed(b, &idList));
    EXPECT_FALSE(IsKeyIdListed(a, &idList));

    CountedPtr<IHashAlgorithm> created;
    // OpenPGP number 1 is MD5, which is refused. Number 11 is SHA-224, whose hash object reports
    // 4: the two numberings differ and must not be mixed.
    EXPECT_EQ(CreatePgpHash(1, created), 5);
    ASSERT_EQ(CreatePgpHash(11, created), 0);
    EXPECT_EQ(created->GetAlgorithmId(), 4);
}

TEST(PgpPacketsTest, DsaValuesOutOfRange)
{
    // q = 11: s = 0 and r >= q are refused before any arithmetic.
    const uint8_t p[] = {23}, q[] = {11}, g[] = {4}, y[] = {8}, zero[] = {0}, big[] = {11}, one[] = {1};
    const uint8_t keyId[8] = {};
    PgpKeyMaterial key;
    // Each number is given as its bit length and then its bytes: 23 takes 5 bits, 11 takes 4, 4
    // takes 3 and 8 takes 4.
    InitKeyMaterial(key, PgpKeyMaterial::kDsa, keyId, nullptr, 5, p, 4, q, 3, g, 4, y);
    ASSERT_TRUE(IsKeyComplete(&key));
    RecordingHash hash;
    struct Case
    {
        const uint8_t* R;
        const uint8_t* S;
    };
    // Both r and s must lie between 1 and q - 1. Each pair breaks one bound with one value, while
    // the other is a valid 1.
    for (const Case& c : {Case{one, zero}, Case{zero, one}, Case{big, one}, Case{one, big}})
    {
        PgpSignature signature;
        signature.First.Bits = 8;
        signature.First.Bytes = const_cast<uint8_t*>(c.R);
        signature.Second.Bits = 8;
        signature.Second.Bytes = const_cast<uint8_t*>(c.S);
        EXPECT_EQ(CheckDsaSignature(&signature, &key, &hash), 1);
    }
}

TEST(PgpPacketsTest, DsaSignatureOfASmallGroup)
{
    // p = 23, q = 11, g = 4, x = 3, y = g^x mod p = 18; H = 5 (the leftmost four
    // bits of the digest 50 00, q being four bits long), k = 7:
    // r = (4^7 mod 23) mod 11 = 8, s = k^-1 (H + x r) mod 11 = 8 * 29 mod 11 = 1.
    const uint8_t p[] = {23}, q[] = {11}, g[] = {4}, y[] = {18}, r[] = {8}, s[] = {1}, wrongS[] = {2};
    const uint8_t keyId[8] = {};
    PgpKeyMaterial key;
    InitKeyMaterial(key, PgpKeyMaterial::kDsa, keyId, nullptr, 5, p, 4, q, 3, g, 5, y);
    RecordingHash hash;
    hash.Digest[0] = 0x50;
    hash.Digest[1] = 0x00;
    PgpSignature signature;
    signature.First.Bits = 4;
    signature.First.Bytes = const_cast<uint8_t*>(r);
    signature.Second.Bits = 1;
    signature.Second.Bytes = const_cast<uint8_t*>(s);
    // By hand: w = s^-1 = 1, u1 = 5, u2 = 8; 4^5 mod 23 = 12 and 18^8 mod 23 = 16, and (12 * 16
    // mod 23) mod 11 = 8, which is r.
    EXPECT_EQ(CheckDsaSignature(&signature, &key, &hash), 0);
    signature.Second.Bytes = const_cast<uint8_t*>(wrongS);
    // With s = 2, w is 6, u1 is 8 and u2 is 4, so the result is (9 * 4 mod 23) mod 11 = 2 instead
    // of 8. In range but wrong gives 3, not 1.
    EXPECT_EQ(CheckDsaSignature(&signature, &key, &hash), 3);
}

}  // namespace
}  // namespace Brix::Pki
