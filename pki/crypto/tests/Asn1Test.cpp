/*
 * Tests the ASN.1 element tree: parsing, lazy and recursive decoding, navigation, building,
 * re-encoding and copying. Most tests turn hex into a ByteArray, hand it to ASN1::Create and
 * compare the resulting views as hex again. Decoding can be recursive, which rejects a bad
 * descendant at once, or on demand, which leaves lower levels untouched until they are asked for.
 * Elements share counted storage with their input, and adding a child changes what the parent
 * encodes to. The last test drives the static length and skip routines on raw octets with explicit
 * limits.
 */
#include "pki/crypto/Asn1.h"
#include "pki/testing/Hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Brix::Pki
{
namespace
{

using Testing::FromHex;
using Testing::ToHex;

// An empty vector yields an array without storage, because Assign refuses a zero length.
ByteArray Bytes(const std::vector<uint8_t>& octets)
{
    ByteArray bytes;
    if (!octets.empty())
    {
        EXPECT_TRUE(bytes.Assign(static_cast<int64_t>(octets.size()), octets.data()));
    }
    return bytes;
}

ByteArray Bytes(const std::string& hex)
{
    return Bytes(FromHex(hex));
}

// Returns an empty string when there is no storage, so a failed view shows up as a mismatch rather
// than a null read.
std::string Hex(const ByteArray& bytes)
{
    return bytes.Data() ? ToHex(bytes.Data(), static_cast<size_t>(bytes.Length())) : "";
}

// `depth` SEQUENCEs in the definite form around the INTEGER 02 01 05.
std::vector<uint8_t> Nested(int depth)
{
    std::vector<uint8_t> inner = {0x02, 0x01, 0x05};
    // Wraps from the inside out, because each header needs the finished length of what it
    // encloses.
    for (int i = 0; i < depth; ++i)
    {
        std::vector<uint8_t> outer = {0x30};
        const size_t length = inner.size();
        // Lengths below 128 fit in one octet, those below 256 take 81 and one octet, larger ones
        // 82 and two. A level adds at most four octets, so 1025 levels stay near 4100 and never
        // need a third length octet.
        if (length < 128)
            outer.push_back(static_cast<uint8_t>(length));
        else if (length < 256)
            outer.insert(outer.end(), {0x81, static_cast<uint8_t>(length)});
        else
            outer.insert(outer.end(),
                         {0x82, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        outer.insert(outer.end(), inner.begin(), inner.end());
        inner.swap(outer);
    }
    return inner;
}

TEST(Asn1Test, ParseResultsForWellFormedAndMalformedInput)
{
    // The children column counts direct children only and is compared just for input that parses.
    // In 3005 020405 0000 the child claims four octets while three remain, so the parent fails. In
    // 3006 020105 0000 01 the zero pair and the octet behind it are not counted as children, even
    // though the parent has a definite length.
    const struct
    {
        std::string input;
        bool recursive;
        bool parses;
        int64_t children;
    } cases[] = {
        {"3000", false, true, 0},
        {"30", false, false, 0},
        {"", false, false, 0},
        {"028105"
         "0102030405",
         false, true, 0},  // non-minimal length form, accepted
        {"0285"
         "0000000001"
         "00",
         false, false, 0},  // five length octets
        {"0284"
         "80000000",
         false, false, 0},  // length above 0x7FFFFFFF
        {"0284"
         "00000001"
         "05",
         false, true, 0},  // four octets within range
        {"0282"
         "01",
         false, false, 0},  // length octets past the end
        {"0205"
         "01020304",
         false, false, 0},  // content past the end
        {"3080"
         "020105"
         "0000",
         false, true, 1},
        {"3080"
         "020105",
         false, false, 0},  // no end-of-contents
        {"3080"
         "3080"
         "0000",
         false, false, 0},  // nested marker missing
        {"3003"
         "020105"
         "FFFF",
         false, true, 1},  // trailing octets after the element
        {"3004"
         "020105"
         "00",
         false, true, 1},  // one octet left over is ignored
        {"3006"
         "020105"
         "0000"
         "01",
         false, true, 1},
        {"3005"
         "020405"
         "0000",
         false, false, 0},  // child runs past its parent
        {"3003"
         "0281FF",
         false, false, 0},  // child length octets past the parent
        {"3005"
         "3003"
         "0285FF",
         true, false, 0},  // a grandchild fails the recursive decode
        {"3005"
         "3003"
         "0285FF",
         false, true, 1},          // ... and waits for on-demand decoding otherwise
        {"1F00", false, true, 0},  // a tag of all-ones number bits is one octet
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input + (c.recursive ? " recursive" : ""));
        CountedPtr<ASN1> element = ASN1::Create(Bytes(c.input), c.recursive);
        // A refused input gives an empty pointer, so the cast turns the pointer itself into the
        // verdict.
        ASSERT_EQ(static_cast<bool>(element), c.parses);
        if (element)
        {
            EXPECT_EQ(element->GetChildCount(), c.children);
        }
    }
}

TEST(Asn1Test, NestingDepthIsLimited)
{
    // The limit counts the levels around the INTEGER: 1024 SEQUENCEs decode recursively and one
    // more makes the whole call fail.
    EXPECT_TRUE(ASN1::Create(Bytes(Nested(1024)), true));
    EXPECT_FALSE(ASN1::Create(Bytes(Nested(1025)), true));
    // Lazily, every level decodes on its own.
    CountedPtr<ASN1> lazy = ASN1::Create(Bytes(Nested(1025)), false);
    ASSERT_TRUE(lazy);
    ASN1* at = lazy.Get();
    // Asking for the child count decodes one more level, so 1025 steps arrive at the INTEGER. The
    // raw pointer belongs to the tree, which must stay alive during the walk.
    for (int i = 0; i < 1025; ++i)
    {
        ASSERT_EQ(at->GetChildCount(), 1);
        at = at->GetChild(0);
    }
    EXPECT_EQ(at->GetTag(), 0x02);

    // Indefinite nesting deeper than the limit fails even without recursion.
    std::vector<uint8_t> indefinite;
    // The end of an indefinite element is known only once its matching 00 00 is found. Create
    // therefore has to walk through the inner levels even when it does not decode them, and the
    // depth limit applies to that walk.
    for (int i = 0; i < 1100; ++i)
        indefinite.insert(indefinite.end(), {0x30, 0x80});
    for (int i = 0; i < 1100; ++i)
        indefinite.insert(indefinite.end(), {0x00, 0x00});
    EXPECT_FALSE(ASN1::Create(Bytes(indefinite), false));
}

TEST(Asn1Test, ViewsOfParsedElements)
{
    CountedPtr<ASN1> indefinite = ASN1::Create(Bytes("3080"
                                                     "020105"
                                                     "0000"),
                                               false);
    ASSERT_TRUE(indefinite);
    // The content view of an indefinite element includes its end-of-contents octets.
    EXPECT_EQ(Hex(indefinite->GetContent()), "0201050000");
    EXPECT_TRUE(indefinite->GetState() & ASN1::kIndefinite);

    CountedPtr<ASN1> trailing = ASN1::Create(Bytes("3003"
                                                   "020105"
                                                   "FFFF"),
                                             false);
    ASSERT_TRUE(trailing);
    // The two views differ on trailing octets: the content ends where the length says, while the
    // encoding of a parsed root is the whole input, ffff included. A child's encoding is cut
    // exactly to the child.
    EXPECT_EQ(trailing->GetContentSize(), 3);
    EXPECT_EQ(Hex(trailing->GetEncoded()), "3003020105ffff");
    ASN1* integer = trailing->GetChildWithTag(0, 0x02);
    ASSERT_NE(integer, nullptr);
    EXPECT_EQ(Hex(integer->GetEncoded()), "020105");
    EXPECT_EQ(Hex(integer->GetContent()), "05");
    // The lookup takes a position and the tag expected there. It does not search onward, and a
    // wrong tag or a position past the end gives null.
    EXPECT_EQ(trailing->GetChildWithTag(0, 0x04), nullptr);
    EXPECT_EQ(trailing->GetChildWithTag(1, 0x02), nullptr);
    EXPECT_FALSE(trailing->IsValidIndex(-1));
    int32_t value = 0;
    EXPECT_TRUE(integer->GetInteger(&value));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(trailing->GetInteger(&value));
}

TEST(Asn1Test, EqualityOfEncodings)
{
    CountedPtr<ASN1> first = ASN1::Create(Bytes("3003020105"), true);
    CountedPtr<ASN1> second = ASN1::Create(Bytes("3003020105"), false);
    ASSERT_TRUE(first && second);
    // One tree is fully decoded and the other is not, so equality must not depend on how far
    // decoding has gone.
    EXPECT_TRUE(first->Equals(*second));
    ASN1 emptyA, emptyB;
    // Two elements without any encoding do not count as equal.
    EXPECT_FALSE(emptyA.Equals(emptyB));
    CountedPtr<ASN1> other = ASN1::Create(Bytes("3003020106"), false);
    EXPECT_FALSE(first->Equals(*other));
}

TEST(Asn1Test, BuildingAndEncoding)
{
    ASN1 sequence(0x30);
    EXPECT_EQ(Hex(sequence.GetEncoded()), "3000");
    ASN1 integer(0x02, Bytes("7f"));
    EXPECT_EQ(Hex(integer.GetEncoded()), "02017f");
    ASSERT_TRUE(sequence.AddChild(integer));
    // The encoding was already requested once as 3000, so adding a child must make the next
    // request build it anew.
    EXPECT_EQ(Hex(sequence.GetEncoded()), "300302017f");
    // An element that contained itself would have no finite encoding.
    EXPECT_FALSE(sequence.AddChild(sequence));
    // A child that is one of the element's own children is copied first.
    ASSERT_TRUE(sequence.AddChild(*sequence.GetChild(0)));
    EXPECT_EQ(Hex(sequence.GetEncoded()), "300602017f02017f");
    EXPECT_EQ(Hex(sequence.GetContent()), "02017f02017f");

    ASN1 big(0x04, Bytes(std::vector<uint8_t>(200, 0xAA)));
    // The length 200 is c8, above 127, so it needs the 81 prefix: one tag octet, two length octets
    // and 200 of content make 203.
    EXPECT_EQ(Hex(big.GetEncoded()).substr(0, 6), "0481c8");
    EXPECT_EQ(big.GetEncodedLength(), 203);

    // A parsed child with a non-minimal length comes out in the shortest form.
    CountedPtr<ASN1> parsed = ASN1::Create(Bytes("3004"
                                                 "02810105"),
                                           false);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->AddChild(integer));
    // The child 02810105 shrinks from four octets to 020105; with the three added octets the
    // parent's length becomes 6.
    EXPECT_EQ(Hex(parsed->GetEncoded()), "300602010502017f");

    // An element read in the indefinite form keeps it, end-of-contents included.
    CountedPtr<ASN1> indefinite = ASN1::Create(Bytes("3080"
                                                     "020105"
                                                     "0000"),
                                               false);
    ASSERT_TRUE(indefinite);
    ASSERT_TRUE(indefinite->AddChild(integer));
    // The new child goes in front of the closing 00 00; behind it, a reader would stop before
    // reaching the child. Reading the result back must find both children.
    EXPECT_EQ(Hex(indefinite->GetEncoded()), "308002010502017f0000");
    CountedPtr<ASN1> reread = ASN1::Create(indefinite->GetEncoded(), true);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->GetChildCount(), 2);

    const struct
    {
        int64_t length;
        std::string octets;
    } forms[] = {{5, "05"},       {127, "7f"},         {128, "8180"},           {255, "81ff"},
                 {256, "820100"}, {65536, "83010000"}, {16777216, "8401000000"}};
    for (const auto& form : forms)
    {
        SCOPED_TRACE(form.length);
        uint8_t octets[5] = {};
        // The buffer holds five octets because the longest form here is 84 followed by four.
        ASN1::EncodeLength(octets, form.length, false);
        EXPECT_EQ(ToHex(octets, form.octets.size() / 2), form.octets);
        // The header is the tag octet plus the length octets: 256 encodes as 820100, so its header
        // takes 4.
        EXPECT_EQ(ASN1::HeaderSize(form.length, false), 1 + static_cast<int64_t>(form.octets.size() / 2));
    }
}

TEST(Asn1Test, CopiesShareStorageAndOutliveTheInput)
{
    ASN1 copy;
    {
        ByteArray input = Bytes("3006020105020106");
        CountedPtr<ASN1> parsed = ASN1::Create(input, true);
        ASSERT_TRUE(parsed);
        copy = *parsed;
        // The same storage pointer on both sides shows that neither parsing nor copying duplicated
        // the octets. The counted storage is what keeps the copy readable after the input and the
        // parsed tree are gone.
        EXPECT_EQ(copy.GetEncoded().Storage().Get(), input.Storage().Get());
    }
    ASSERT_EQ(copy.GetChildCount(), 2);
    EXPECT_EQ(Hex(copy.GetChild(1)->GetEncoded()), "020106");
    // Both assignments below read from the object they overwrite. When a child replaces its
    // parent, releasing the old children before the source has been taken over would destroy that
    // source.
    ASN1 self = copy;
    self = self;
    EXPECT_TRUE(self.IsValid());
    EXPECT_EQ(self.GetChildCount(), 2);
    // Assigning a child over its own parent.
    self = *self.GetChild(0);
    EXPECT_EQ(Hex(self.GetEncoded()), "020105");
}

TEST(Asn1Test, ReadLengthAndSkipContentGuardTheirInput)
{
    int64_t length = 0, octets = 0;
    bool indefinite = false;
    const uint8_t shortForm[] = {0x05};
    EXPECT_TRUE(ASN1::ReadLength(shortForm, 1, &length, &octets, &indefinite));
    EXPECT_EQ(length, 5);
    EXPECT_FALSE(ASN1::ReadLength(shortForm, 0, &length, &octets, &indefinite));
    EXPECT_FALSE(ASN1::ReadLength(nullptr, 1, &length, &octets, &indefinite));
    // The second argument is the number of octets available. With 2 of the 3 present the read
    // fails; with all 3 the value is 0x0100 = 256, and the octet count includes the leading 82.
    const uint8_t twoOctets[] = {0x82, 0x01, 0x00};
    EXPECT_FALSE(ASN1::ReadLength(twoOctets, 2, &length, &octets, &indefinite));
    EXPECT_TRUE(ASN1::ReadLength(twoOctets, 3, &length, &octets, &indefinite));
    EXPECT_EQ(length, 256);
    EXPECT_EQ(octets, 3);

    const uint8_t content[] = {0x04, 0x80, 0x00, 0x00, 0x00, 0x00, 0xAA};
    const uint8_t* at = content;
    // The inner 04 80 opens a nested element, so the first 00 00 closes that and the second closes
    // the outer one. The pointer stops after six octets, before AA.
    ASSERT_TRUE(ASN1::SkipContent(&at, sizeof content, true));
    EXPECT_EQ(at, content + 6);
    at = content;
    // Four octets hold just the inner end marker. On failure the pointer stays where it was.
    EXPECT_FALSE(ASN1::SkipContent(&at, 4, true));
    EXPECT_EQ(at, content);
}

}  // namespace
}  // namespace Brix::Pki
