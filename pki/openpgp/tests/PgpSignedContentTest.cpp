/*
 * Runs whole signed files through VerifyPgpSignedContent and checks the result code, the content
 * range, the signer index and the key time. The fixture loads the root key, the signer key and the
 * original content anew for each test, and its key lists point into the loaded packets. Two routes
 * to a signing key are covered: a key listed by the caller, and a key block inside the file that a
 * listed root has certified. Tests of damage alter a copy of a good file, and use a successful run
 * first where they need the content's position.
 */
#include "pki/openpgp/PgpSignedContent.h"
#include "pki/openpgp/tests/PgpFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Brix::Pki
{
namespace
{

using Testing::ByteStream;
using Testing::ReadTestData;

const char kSignerUserId[] = "Test Signer <signer@example.test>";

class PgpSignedContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = Testing::LoadPublicKey("root.pub");
        Signer = Testing::LoadPublicKey("signer.pub");
        // Stops before the addresses of missing packets are taken below.
        ASSERT_TRUE(Root && Signer);
        // RootList and SignerList already point at these arrays, so filling the slots completes
        // them. The packets must stay loaded as long as the lists are used.
        RootKeys[0] = &Root->Key;
        SignerKeys[0] = &Signer->Key;
        Content = ReadTestData("content.txt");
        ASSERT_FALSE(Content.empty());
    }

    // The value -100 marks an output the verifier left untouched. Reported signer indexes are list
    // positions from 0 on, or -2 for a key taken from the file's own key block.
    struct Outcome
    {
        int32_t Result;
        uint64_t Offset = 0;
        uint64_t Length = 0;
        int64_t SignerIndex = -100;
        int64_t KeyTime = -100;
    };

    // Every call reads through a new stream from the first byte, so one buffer can be verified
    // repeatedly with different arguments.
    Outcome Verify(const std::vector<uint8_t>& file, const PgpKeyList* roots, const PgpKeyList* signers,
                   const PgpExpectedUserId* userId = nullptr, const PgpKeyIdList* excluded = nullptr,
                   const int64_t* threshold = nullptr, bool locateOnly = false)
    {
        ByteStream stream(file);
        Outcome outcome{};
        outcome.SignerIndex = -100;
        outcome.KeyTime = -100;
        outcome.Result =
            VerifyPgpSignedContent(&stream.Binary, locateOnly, roots, signers, excluded, userId, threshold,
                                   &outcome.Offset, &outcome.Length, &outcome.SignerIndex, &outcome.KeyTime);
        return outcome;
    }

    /// The content range of the outcome cuts exactly the original bytes.
    void ExpectContentRange(const std::vector<uint8_t>& file, const Outcome& outcome)
    {
        // Both range checks must come before memcmp, which would read past the file if the
        // reported range were wrong.
        ASSERT_EQ(outcome.Length, Content.size());
        ASSERT_LE(outcome.Offset + outcome.Length, file.size());
        EXPECT_EQ(std::memcmp(file.data() + outcome.Offset, Content.data(), Content.size()), 0);
    }

    std::unique_ptr<PgpPublicKeyPacket> Root;
    std::unique_ptr<PgpPublicKeyPacket> Signer;
    PgpKeyMaterial* RootKeys[1] = {};
    PgpKeyMaterial* SignerKeys[1] = {};
    const PgpKeyList RootList{1, RootKeys};
    const PgpKeyList SignerList{1, SignerKeys};
    // sizeof counts the closing zero, which is not part of a User ID.
    const PgpExpectedUserId ExpectedSigner{sizeof kSignerUserId - 1,
                                           reinterpret_cast<const uint8_t*>(kSignerUserId)};
    std::vector<uint8_t> Content;
};

TEST_F(PgpSignedContentTest, FileSignedByAListedKeyVerifiesAndLocatesTheContent)
{
    const std::vector<uint8_t> file = ReadTestData("signed.gpg");
    const Outcome outcome = Verify(file, nullptr, &SignerList);
    EXPECT_EQ(outcome.Result, 0);
    EXPECT_EQ(outcome.SignerIndex, 0);
    EXPECT_EQ(outcome.KeyTime, Signer->Key.CreationTime);
    ExpectContentRange(file, outcome);
}

TEST_F(PgpSignedContentTest, ChangedContentByteFails)
{
    std::vector<uint8_t> file = ReadTestData("signed.gpg");
    const Outcome located = Verify(file, nullptr, &SignerList);
    ASSERT_EQ(located.Result, 0);
    // The offset from the good run puts the change inside the content and not in a packet header,
    // so the file still parses and only the hash differs.
    file[located.Offset + 3] ^= 0x20;
    EXPECT_EQ(Verify(file, nullptr, &SignerList).Result, 3);
}

TEST_F(PgpSignedContentTest, ChangedSignatureValueFailsAfterTheLeft16BitsMatch)
{
    std::vector<uint8_t> file = ReadTestData("signed.gpg");
    // The last byte belongs to the signature's number, behind the stored left 16 bits of the hash.
    // Those still match, so the refusal comes from the check with the key and has the same code as
    // a hash mismatch.
    file.back() ^= 0x01;
    EXPECT_EQ(Verify(file, nullptr, &SignerList).Result, 3);
}

TEST_F(PgpSignedContentTest, CompressedOutputIsNotRead)
{
    // gpg's default output is one compressed packet of indeterminate length.
    EXPECT_EQ(Verify(ReadTestData("signed-compressed.gpg"), nullptr, &SignerList).Result, 15);
}

TEST_F(PgpSignedContentTest, UnknownSignerGivesNoUsableSigner)
{
    // The root key did not sign this file, so listing it as a signer yields no key to check with.
    // Listed as a root it gives the same code, since nothing in this file leads from it to a
    // signing key.
    EXPECT_EQ(Verify(ReadTestData("signed.gpg"), nullptr, &RootList).Result, 2);
    EXPECT_EQ(Verify(ReadTestData("signed.gpg"), &RootList, nullptr).Result, 2);
}

TEST_F(PgpSignedContentTest, KeyBlockCertifiedByTheRootVerifies)
{
    const std::vector<uint8_t> file = ReadTestData("keyblock-signed.gpg");
    const Outcome outcome = Verify(file, &RootList, nullptr, &ExpectedSigner);
    EXPECT_EQ(outcome.Result, 0);
    EXPECT_EQ(outcome.SignerIndex, -2);
    EXPECT_EQ(outcome.KeyTime, Signer->Key.CreationTime);
    ExpectContentRange(file, outcome);
}

TEST_F(PgpSignedContentTest, KeyBlockRefusals)
{
    const std::vector<uint8_t> file = ReadTestData("keyblock-signed.gpg");
    const char other[] = "Test Other <other@example.test>";
    const PgpExpectedUserId otherUserId{sizeof other - 1, reinterpret_cast<const uint8_t*>(other)};
    // The root's certification is good, but it is bound to a different User ID than the caller
    // expects.
    EXPECT_EQ(Verify(file, &RootList, nullptr, &otherUserId).Result, 20);

    const uint8_t* excludedIds[] = {Signer->Key.KeyId};
    const PgpKeyIdList excluded{1, excludedIds};
    EXPECT_EQ(Verify(file, &RootList, nullptr, &ExpectedSigner, &excluded).Result, 18);

    // The threshold is an inclusive lower bound on the signing key's creation time: one second
    // more gives 19, while earlier holds exactly the creation time and passes.
    const int64_t later = Signer->Key.CreationTime + 1;
    EXPECT_EQ(Verify(file, &RootList, nullptr, &ExpectedSigner, nullptr, &later).Result, 19);
    const int64_t earlier = Signer->Key.CreationTime;
    EXPECT_EQ(Verify(file, &RootList, nullptr, &ExpectedSigner, nullptr, &earlier).Result, 0);

    // A root list without the certifying key: nothing certifies the signing key.
    const uint8_t otherId[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PgpKeyMaterial untrusted;
    const PgpMpi& n = Root->Key.Numbers[0];
    const PgpMpi& e = Root->Key.Numbers[1];
    // The same numbers as the real root under another key ID. Roots are looked up by ID, so the
    // certification finds no key although the numbers would fit.
    InitKeyMaterial(untrusted, PgpKeyMaterial::kRsa, otherId, nullptr, n.Bits, n.Bytes, e.Bits, e.Bytes, 0,
                    nullptr, 0, nullptr);
    PgpKeyMaterial* otherKeys[] = {&untrusted};
    const PgpKeyList otherRoots{1, otherKeys};
    EXPECT_EQ(Verify(file, &otherRoots, nullptr, &ExpectedSigner).Result, 2);
}

TEST_F(PgpSignedContentTest, LocateOnlyFindsTheContentOfAFileWithABadSignature)
{
    std::vector<uint8_t> file = ReadTestData("keyblock-signed.gpg");
    file.back() ^= 0x01;
    const Outcome outcome = Verify(file, &RootList, nullptr, nullptr, nullptr, nullptr, true);
    // Locating ends with 9, the code also given to a file without a signature packet, so 9 says
    // nothing about whether a signature is good. The damaged last byte is not noticed.
    EXPECT_EQ(outcome.Result, 9);
    EXPECT_EQ(outcome.SignerIndex, -100);
    ExpectContentRange(file, outcome);
}

TEST_F(PgpSignedContentTest, FileWithoutSignaturePacketGives9AndTheContentRange)
{
    std::vector<uint8_t> file = ReadTestData("signed.gpg");
    const Outcome located = Verify(file, nullptr, &SignerList);
    ASSERT_EQ(located.Result, 0);
    // Cutting right behind the content removes the signature packet and leaves everything before
    // it whole.
    file.resize(located.Offset + located.Length);
    const Outcome outcome = Verify(file, nullptr, &SignerList);
    EXPECT_EQ(outcome.Result, 9);
    ExpectContentRange(file, outcome);
}

TEST_F(PgpSignedContentTest, TheLowestListedSignerOfTheOnePassPacketsIsChecked)
{
    // Keys with their own IDs at indexes 0, 2 and 3, the signer at 1; a
    // one-pass packet naming key 3 comes before gpg's one naming the signer.
    const uint8_t ids[3][8] = {{1}, {2}, {3}};
    PgpKeyMaterial others[3];
    const PgpMpi& n = Root->Key.Numbers[0];
    const PgpMpi& e = Root->Key.Numbers[1];
    for (int i = 0; i < 3; ++i)
        InitKeyMaterial(others[i], PgpKeyMaterial::kRsa, ids[i], nullptr, n.Bits, n.Bytes, e.Bits, e.Bytes, 0,
                        nullptr, 0, nullptr);
    PgpKeyMaterial* keys[] = {&others[0], &Signer->Key, &others[1], &others[2]};
    const PgpKeyList list{4, keys};
    // A one-pass signature packet (tag 4): version 3, type 0, hash 8, key algorithm 1, eight ID
    // bytes and a flag, together 13 bytes. The flag of 0 appended below says that another one-pass
    // packet follows.
    std::vector<uint8_t> file = {0xC4, 13, 3, 0, 8, 1};
    file.insert(file.end(), ids[2], ids[2] + 8);
    file.push_back(0);
    const std::vector<uint8_t> signedFile = ReadTestData("signed.gpg");
    file.insert(file.end(), signedFile.begin(), signedFile.end());
    const Outcome outcome = Verify(file, nullptr, &list);
    EXPECT_EQ(outcome.Result, 0);
    // Packet order would pick index 3, which is named first; the lowest list position wins, so it
    // is 1.
    EXPECT_EQ(outcome.SignerIndex, 1);
    ExpectContentRange(file, outcome);
}

TEST_F(PgpSignedContentTest, LiteralDataWithoutContentGives1)
{
    // One-pass packet naming the signer, then literal data of 6 + 1 bytes.
    std::vector<uint8_t> file = {0xC4, 13, 3, 0, 8, 1};
    file.insert(file.end(), Signer->Key.KeyId, Signer->Key.KeyId + 8);
    file.push_back(1);
    // Literal data (tag 11) whose 7 body bytes are all header: the format, a name length of 1, the
    // name and four date bytes. That leaves 7 - 7 = 0 bytes of content.
    file.insert(file.end(), {0xCB, 7, 'b', 1, 'x', 0, 0, 0, 0});
    EXPECT_EQ(Verify(file, nullptr, &SignerList).Result, 1);
}

TEST_F(PgpSignedContentTest, ArgumentChecks)
{
    ByteStream stream(ReadTestData("signed.gpg"));
    uint64_t offset = 7;
    uint64_t length = 7;
    // With neither roots nor signers there is nothing to check against. The range outputs are
    // still cleared from 7 to 0, so a caller does not see stale values after a refusal.
    EXPECT_EQ(VerifyPgpSignedContent(&stream.Binary, false, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &offset, &length, nullptr, nullptr),
              11);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(VerifyPgpSignedContent(nullptr, false, &RootList, nullptr, nullptr, nullptr, nullptr, &offset,
                                     &length, nullptr, nullptr),
              11);
    PgpKeyMaterial incomplete;
    PgpKeyMaterial* incompleteKeys[] = {&incomplete};
    const PgpKeyList incompleteList{1, incompleteKeys};
    const PgpKeyList emptyList{0, incompleteKeys};
    // A list that is passed must hold at least one key, and its keys must be complete. An unusable
    // root list gives 12 even though the signer list alone would verify this file.
    EXPECT_EQ(Verify(ReadTestData("signed.gpg"), &incompleteList, &SignerList).Result, 12);
    EXPECT_EQ(Verify(ReadTestData("signed.gpg"), &emptyList, &SignerList).Result, 12);
}

}  // namespace
}  // namespace Brix::Pki
