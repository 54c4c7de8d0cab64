/*
 * Tests the hash objects that the factory makes from a numeric id, from 1 to 12. Known answers fix
 * what each id computes, and further tests cover input in pieces, restarting, sizes and object
 * identifiers. Most checks go through the common interface, so one loop can serve all algorithms.
 * The last test builds objects directly with unknown variants, which the factory route does not
 * reach.
 */
#include "infrastructure/platform/Md2.h"
#include "pki/crypto/HashAlgorithmSHA2.h"
#include "pki/crypto/HashAlgorithmSHA3.h"
#include "pki/crypto/HashFactory.h"
#include "pki/testing/Hex.h"

#include <gtest/gtest.h>

#include <string>

namespace Brix::Pki
{
namespace
{

using Testing::ToHex;

// These 56 bytes are the shortest length that pushes the padding of a 64-byte-block hash into a
// second block, since one marker byte and eight length bytes no longer fit.
const std::string kLongAbc = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// Hashes a whole message with a new object and returns the digest as hexadecimal text. Final
// receives the message as its last piece with no Initialize before it, so a new object must be
// ready for use. An id the factory does not know gives "no object", which makes the comparison
// fail instead of dereferencing null. The digest is turned into text while the counted pointer
// still holds the object.
std::string Digest(int32_t id, const std::string& message)
{
    CountedPtr<IHashAlgorithm> hash = CreateHashAlgorithm(id);
    if (!hash)
        return "no object";
    const uint8_t* digest = hash->Final(reinterpret_cast<const uint8_t*>(message.data()), 0, message.size());
    return ToHex(digest, static_cast<size_t>(hash->GetHashSize()));
}

TEST(HashAlgorithmTest, KnownAnswersThroughTheFactory)
{
    // The repeated-letter messages sit on padding edges. With 64-byte blocks, 55 + 1 + 8 = 64 just
    // fits and 56 needs another block; 119 and 120 repeat this one block later. With the 128-byte
    // blocks of SHA-512, 111 + 1 + 16 = 128 fits and 112 does not, and 240 is 112 plus one block.
    const struct
    {
        // The answers tie the ids to algorithms: 1 is MD2, 2 MD5, 3 SHA-1, 4 to 7 are SHA-224,
        // SHA-256, SHA-384 and SHA-512, 8 is SHA-512/256, and 9 to 12 are SHA3-224 to SHA3-512.
        // Renumbering the factory would break these rows.
        int32_t id;
        // For SHA-3 the block is 200 bytes less twice the digest: 144 for id 9, 136 for id 10 and
        // 72 for id 12. Lengths one below the block leave a single byte for padding, and a full
        // block forces one more block that holds padding alone.
        std::string message;
        std::string digest;
    } cases[] = {
        {1, "", "8350e5a3e24c153df2275c9f80692773"},
        {1, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {2, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {2, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {2, std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {2, std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {2, std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {3, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {3, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {3, kLongAbc, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {3, std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {3, std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {3, std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {4, "", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
        {4, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {4, kLongAbc, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
        {5, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {5, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {5, kLongAbc, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {5, std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {5, std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {5, std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {5, std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {5, std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {5, std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {6, "",
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
        {6, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {7, "",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b"
         "931bd4741"
         "7a81a538327af927da3e"},
        {7, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454"
         "d442364"
         "3ce80e2a9ac94fa54ca49f"},
        {7, std::string(111, 'a'),
         "fa9121c7b32b9e01733d034cfc78cbf67f926c7ed83e82200ef86818196921760b4beff48404df811b953828274461673c6"
         "8d04e29"
         "7b0eb7b2b4d60fc6b566a2"},
        {7, std::string(112, 'a'),
         "c01d080efd492776a1c43bd23dd99d0a2e626d481e16782e75d54c2503b5dc32bd05f0f1ba33e568b88fd2d970929b719ec"
         "bb152f5"
         "8f130a407c8830604b70ca"},
        {7, std::string(128, 'a'),
         "b73d1929aa615934e61a871596b3f3b33359f42b8175602e89f7e06e5f658a243667807ed300314b95cacdd579f3e33abdf"
         "be35190"
         "9519a846d465c59582f321"},
        {7, std::string(240, 'a'),
         "4c296d90c61052a62ffb1dd196f1b7b09373b1f93e71836baebf89690546b7595684dbe9467a8e484fa0d1094272b4344a7"
         "c24f5fe"
         "e8daedeb0bf549c985ab5f"},
        {8, "", "c672b8d1ef56ed28ab87c3622c5114069bdd3ad7b8f9737498d0c01ecef0967a"},
        {8, "abc", "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23"},
        {9, "", "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7"},
        {9, "abc", "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
        {9, std::string(143, 'a'), "73b1b22b54f515f626a6abdde6af25cd4801dc6e9dc7fa3f77e1c122"},
        {9, std::string(144, 'a'), "f9019111996dcf160e284e320fd6d8825cabcd41a5ffdc4c5e9d64b6"},
        {10, "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {10, "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {10, std::string(135, 'a'), "8094bb53c44cfb1e67b7c30447f9a1c33696d2463ecc1d9c92538913392843c9"},
        {10, std::string(136, 'a'), "3fc5559f14db8e453a0a3091edbd2bc25e11528d81c66fa570a4efdcc2695ee1"},
        {10, std::string(137, 'a'), "f8d6846cedd2ccfadf15c5879ef95af724d799eed7391fb1c91f95344e738614"},
        {10, std::string(272, 'a'), "a490357b9b3fb39d0a89a117734e5b020b1f33c7bf3fa3575c396425432003d3"},
        {11, "",
         "0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e058d5f004"},
        {11, "abc",
         "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
        {12, "",
         "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558f50"
         "0199d95"
         "b6d3e301758586281dcd26"},
        {12, "abc",
         "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e39340573"
         "40b4cf4"
         "08d5a56592f8274eec53f0"},
        {12, std::string(71, 'a'),
         "070faf98d2a8fddf8ed886408744dc06456096c2e045f26f3c7b010530e6bbb3db535a54d636856f4e0e1e982461cb9a7e8"
         "e57ff88"
         "95cff1619af9f0e486e28c"},
        {12, std::string(72, 'a'),
         "a8ae722a78e10cbbc413886c02eb5b369a03f6560084aff566bd597bb7ad8c1ccd86e81296852359bf2faddb5153c0a7445"
         "722987"
         "875e74287adac21adebe952"},
    };
    for (const auto& c : cases)
    {
        // The trace gives the length and not the text, because the length is what tells most of
        // the rows of one id apart.
        SCOPED_TRACE("id " + std::to_string(c.id) + ", " + std::to_string(c.message.size()) + " bytes");
        EXPECT_EQ(Digest(c.id, c.message), c.digest);
    }
}

// Compares each algorithm with itself: the digest of 1000 bytes given at once must equal the one
// built from updates of several sizes.
TEST(HashAlgorithmTest, PiecesGiveTheDigestOfTheWhole)
{
    std::string message;
    // The bytes run 3, 10, 17 and so on, wrapping at 256. As 7 is odd, the pattern repeats only
    // after 256 bytes, so reading a piece from a wrong offset is very likely to change the digest.
    for (int i = 0; i < 1000; ++i)
        message += static_cast<char>(i * 7 + 3);
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
    for (int32_t id = 1; id <= 12; ++id)
    {
        SCOPED_TRACE(id);
        const std::string whole = Digest(id, message);
        // One byte at a time fills the block buffer slowly, 7 never lines up with a block, 8 does
        // so evenly, and 200 exceeds the block size of all twelve algorithms, so one update both
        // completes a block and leaves a rest.
        for (size_t piece : {1u, 7u, 8u, 200u})
        {
            CountedPtr<IHashAlgorithm> hash = CreateHashAlgorithm(id);
            ASSERT_TRUE(hash);
            // A digest started earlier is thrown away by Initialize.
            hash->Update(bytes, 0, 10);
            hash->Initialize();
            // The offset is passed apart from the pointer. The last piece is cut to what remains:
            // with pieces of 7, the 143rd holds only 6 bytes.
            for (size_t at = 0; at < message.size(); at += piece)
                hash->Update(bytes, at, std::min(piece, message.size() - at));
            // A null array with a length, and a real array with length zero, must both add
            // nothing; otherwise the digest below would differ from the whole.
            hash->Update(nullptr, 0, 5);
            hash->Update(bytes, 0, 0);
            // Final with no data closes what the updates collected. In the Digest helper the same
            // call carries the whole message.
            EXPECT_EQ(ToHex(hash->Final(nullptr, 0, 0), static_cast<size_t>(hash->GetHashSize())), whole);
            EXPECT_EQ(hash->GetHash(), hash->GetHashValue());
        }
    }
}

TEST(HashAlgorithmTest, FactoryTableSizesIdentifiersAndOids)
{
    // Id 8 has a size but no object identifier in this table, so callers of the lookup must be
    // ready for null even with a working object.
    const struct
    {
        int32_t id;
        int32_t size;
        const char* oid;
    } cases[] = {{1, 16, "1.2.840.113549.2.2"},      {2, 16, "1.2.840.113549.2.5"},
                 {3, 20, "1.3.14.3.2.26"},           {4, 28, "2.16.840.1.101.3.4.2.4"},
                 {5, 32, "2.16.840.1.101.3.4.2.1"},  {6, 48, "2.16.840.1.101.3.4.2.2"},
                 {7, 64, "2.16.840.1.101.3.4.2.3"},  {8, 32, nullptr},
                 {9, 28, "2.16.840.1.101.3.4.2.7"},  {10, 32, "2.16.840.1.101.3.4.2.8"},
                 {11, 48, "2.16.840.1.101.3.4.2.9"}, {12, 64, "2.16.840.1.101.3.4.2.10"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        CountedPtr<IHashAlgorithm> hash = CreateHashAlgorithm(c.id);
        ASSERT_TRUE(hash);
        EXPECT_EQ(hash->GetAlgorithmId(), c.id);
        EXPECT_EQ(hash->GetHashSize(), c.size);
        // The size can be asked for by id alone, without an object, and the two sources have to
        // agree.
        EXPECT_EQ(GetHashSizeForId(c.id), c.size);
        const char* oid = DigestOidForHashId(hash.Get());
        // Null becomes the text "null" because a string must not be built from a null pointer. It
        // also makes the comparison look at the characters and not at addresses.
        EXPECT_EQ(oid ? std::string(oid) : "null", c.oid ? std::string(c.oid) : "null");
    }
    // These ids lie just below the range, just above it and on the negative side. The factory
    // answers with an empty pointer and the size lookup with 0.
    for (int32_t id : {0, 13, -1})
    {
        EXPECT_FALSE(CreateHashAlgorithm(id));
        EXPECT_EQ(GetHashSizeForId(id), 0);
    }
    EXPECT_EQ(DigestOidForHashId(nullptr), nullptr);
}

// Runs the same message through the platform context and through the object with id 1, so a
// difference between the wrapper and the implementation below it shows up without a stored answer.
TEST(HashAlgorithmTest, Md2ObjectGivesThePlatformDigest)
{
    const std::string message = "message digest of the platform layer";
    CMd2Context context;
    CMd2Context::Init(&context);
    CMd2Context::Update(&context, message.data(), message.size());
    uint8_t expected[16];
    ASSERT_EQ(CMd2Context::Final(&context, expected, sizeof expected), 0);
    EXPECT_EQ(Digest(1, message), ToHex(expected, sizeof expected));
}

TEST(HashAlgorithmTest, ComputeHashStartsOverAndGetHashBytesCopies)
{
    CountedPtr<IHashAlgorithm> hash = CreateHashAlgorithm(5);
    ASSERT_TRUE(hash);
    // The leading "x" makes the offset count: starting at 1 with length 3 selects "abc", while
    // ignoring the offset would hash "xab".
    const auto* abc = reinterpret_cast<const uint8_t*>("xabc");
    const std::string expected = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(ToHex(ComputeHash(hash.Get(), abc, 1, 3), 32), expected);
    // The repeated call must give the same digest. If ComputeHash did not start over, this one
    // could not be relied on to hash "abc" alone.
    EXPECT_EQ(ToHex(ComputeHash(hash.Get(), abc, 1, 3), 32), expected);
    // A null array with a non-zero length is reported by a null result. The bytes read below are
    // still the earlier digest, so the refusal must not disturb the stored value.
    EXPECT_EQ(ComputeHash(hash.Get(), nullptr, 0, 3), nullptr);
    ByteArray bytes;
    ASSERT_TRUE(GetHashBytes(hash.Get(), bytes));
    EXPECT_EQ(ToHex(bytes.Data(), static_cast<size_t>(bytes.Length())), expected);
}

TEST(HashAlgorithmTest, ObjectsWithAnUnknownVariantStayUnusable)
{
    // Construction itself succeeds with a variant the class does not know. Such objects report
    // size 0 and id 0, which is how a caller can recognise them.
    CountedPtr<IHashAlgorithm> objects[] = {
        MakeCounted<HashAlgorithmSHA3>(5), MakeCounted<HashAlgorithmSHA3>(0),
        MakeCounted<HashAlgorithmSHA2>(0), MakeCounted<HashAlgorithmSHA2>(6)};
    const uint8_t untouched[64] = {};
    for (auto& hash : objects)
    {
        ASSERT_TRUE(hash);
        EXPECT_EQ(hash->GetHashSize(), 0);
        EXPECT_EQ(hash->GetAlgorithmId(), 0);
        hash->Initialize();
        // Hashing with such an object must be harmless: the calls return and the value buffer
        // stays zero. All 64 bytes are read afterwards, so the buffer must have that length even
        // when the reported size is 0.
        hash->Final(reinterpret_cast<const uint8_t*>("abc"), 0, 3);
        EXPECT_EQ(ToHex(hash->GetHashValue(), 64), ToHex(untouched, 64));
        EXPECT_EQ(DigestOidForHashId(hash.Get()), nullptr);
    }
}

}  // namespace
}  // namespace Brix::Pki
