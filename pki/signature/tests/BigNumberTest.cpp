/*
 * Checks BigNumber against fixed vectors and small sums that can be done by hand. Number and Small
 * build operands of a chosen word count, and Hex turns a result back into text of fixed length for
 * comparison. Width matters throughout: some operations accept operands of different word counts,
 * while others refuse them, and the tests pin down which do what.
 */
#include "pki/signature/BigNumber.h"

#include <gtest/gtest.h>

#include "pki/testing/Hex.h"

namespace Brix::Pki
{
namespace
{

using Testing::FromHex;

// Reads the hex as big-endian bytes, most significant first. The word count is set beforehand, so
// a short value such as an exponent still fills the width that the test asks for.
BigNumber Number(uint32_t words, const std::string& hex)
{
    BigNumber n;
    EXPECT_TRUE(n.SetWordCount(words));
    auto bytes = FromHex(hex);
    EXPECT_TRUE(n.FromBytes(bytes.data(), bytes.size()));
    return n;
}

// Leading zeros are kept up to the given length, so an expected string needs two digits for each
// byte, zeros included.
std::string Hex(const BigNumber& n, size_t length)
{
    std::vector<uint8_t> bytes(length);
    EXPECT_TRUE(n.ToBytes(bytes.data(), length));
    return Testing::ToHex(bytes.data(), length);
}

// The width is explicit because Add, Subtract and ModInverse are tested with operands of unequal
// word counts.
BigNumber Small(uint32_t words, uint32_t value)
{
    BigNumber n;
    EXPECT_TRUE(n.SetWordCount(words));
    n.SetSmall(value);
    return n;
}

// 256 hex digits, which is 128 bytes or 16 words of 64 bits. The last digit is 9, so the number is
// odd.
const char kModulus[] =
    "a170b33839263059f28c105d1fb17c2390c192cfd3ac94af0f21ddb66cad4a268d116ece1738f7d93d9c172411e20b8f6b0d549b"
    "6f03675a"
    "1600a35a099950d836f675cc81e74ef5e8e25d940ed904759531985d5d9dc9f81818e811892f902bd23f0824128b2f330c5c7fd0"
    "a6a3a450"
    "6513270e269e0d37f2a74de452e6b439";
const char kBase[] =
    "0c789ae95f557203301850c5a38fd547923a736994e3bf911a61dbe22e44158bae97ba94d0eda82f8f6d05584ef8aa3892276658"
    "1e27a1c0"
    "8a6a63ec24ede6a46b4cb2424a23d5962217beaddbc496cb8e81973e0becd7b03898d190f9ebdacc0cb1e29c658cda1495e60af5"
    "93bd04cf"
    "0fd630f1f29d0da9953f48f1a09f76b5";

TEST(BigNumberTest, FromBytesGrowsAndRefusesEmptyInput)
{
    BigNumber n;
    ASSERT_TRUE(n.SetWordCount(4));
    // 33 bytes need five words of eight bytes, one more than the four set above, so the number has
    // to grow.
    std::vector<uint8_t> bytes(33, 0xab);
    ASSERT_TRUE(n.FromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(5u, n.GetWordCount());
    // A zero length is refused even with a valid pointer, and a null pointer even with a nonzero
    // length.
    EXPECT_FALSE(n.FromBytes(bytes.data(), 0));
    EXPECT_FALSE(n.FromBytes(nullptr, 3));
}

TEST(BigNumberTest, CompareIgnoresHighZeroWordsAndAddCarries)
{
    EXPECT_EQ(0, Small(1, 5).Compare(Small(2, 5)));
    // A default-constructed number sorts below a one-word zero, so the two are not interchangeable
    // in comparisons.
    EXPECT_EQ(-1, BigNumber().Compare(Small(1, 0)));
    BigNumber max = Number(1, "ffffffffffffffff");
    // Add returns the carry: 2^64 - 1 plus 1 wraps to 0 and carries 1.
    EXPECT_EQ(1, max.Add(Small(1, 1)));
    EXPECT_TRUE(max.IsZero());
    BigNumber two = Small(2, 1);
    // -1 reports operands of different word counts, for Add and Subtract alike. It is nonzero like
    // a carry, so a caller has to tell the two apart.
    EXPECT_EQ(-1, two.Add(Small(1, 1)));
    EXPECT_EQ(-1, two.Subtract(Small(1, 1)));
    BigNumber three = Small(1, 3);
    // 3 - 4 borrows, returns 1 and leaves 2^64 - 1. Its top bit is set, which IsNegative reports.
    EXPECT_EQ(1, three.Subtract(Small(1, 4)));
    EXPECT_TRUE(three.IsNegative());
}

TEST(BigNumberTest, ModExpGivesTheTextbookResults)
{
    // The even modulus is kModulus with its last digit 9 changed to 8. Montgomery reduction works
    // only for odd moduli, so this case matters for any change to how ModExp reduces. Exponent 0
    // must give 1, written with all 256 digits.
    const struct
    {
        const char* name;
        std::string modulus;
        std::string exponent;
        std::string expected;
    } cases[] = {
        {"exponent 65537, odd modulus", kModulus, "010001",
         "3f0d92f801d0414f9b4fab1f7c3c2c7d9057107403f886aa235baeb126c435fc37226bd4854a465839fe1d3ad5ecf50f4f9"
         "606b658ea"
         "b3b7650f663d476bd44cfbb0aeece778fc2ce28e9ad934c2200c37c78e25b09e061b77749c85b934eb0c96aae01753c851f"
         "2391bef34"
         "b1841f61acf8f6fccb73714eebbd2125c70f7c58"},
        {"exponent 3", kModulus, "03",
         "156541ef3fbf17802901cad132b332502203aaab85819f34e3028f83b94a5b2fad963e272a624ab389b3cf711fb3bd5d162"
         "98e99989"
         "2e536fe301dc0e20b46bb74bded9ae068c051107a3ef60c7c14346ffc3c2054dfc820b3e2331f714e52091a37be4b7c4788"
         "605a125c7"
         "f1bb85116b9b1196867da0577411fed0042e186dd"},
        {"even modulus", std::string(kModulus).substr(0, 255) + "8", "010001",
         "086be8a324d65b65205540b32cb7d112ebda4590905407dd6c92d5debb5386a00f92158467f0a94a46fc20a14a19689a2cf"
         "d88f1ceee"
         "c202296680f5dcff6d761dcc8ac7a1377d899a328be45dbcc3781cf987bf89f61aba2a0f81d6439becaa54890064b385571"
         "d3341f97b"
         "6b930476a2faf6b21bfb8f563b446b34f61eda85"},
        {"exponent 0", kModulus, "00", std::string(255, '0') + "1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BigNumber modulus = Number(16, c.modulus);
        BigNumber base = Number(16, kBase);
        // Even the exponent 3 is widened to 16 words, so high zero words in the exponent must not
        // alter the result.
        BigNumber exponent = Number(16, c.exponent);
        BigNumber result;
        ASSERT_TRUE(result.ModExp(base, exponent, modulus));
        EXPECT_EQ(c.expected, Hex(result, 128));
    }
}

TEST(BigNumberTest, DivisionReducesADoubleLengthDividend)
{
    BigNumber dividend = Number(32,
                                "7f26144b98289fcd59a54a7bb1fee08f571242425051c1ccd17f9acae01f5057ca02135e92b1"
                                "d3f28ede0d7ac3baea9e13deef86ab1031"
                                "d0f646e1f40a097c976bf46c697d2caf82eeeacbe226e875555790f82ec1d3fcff2a3af4d46b"
                                "0a18e8830e07bc1e398f1012bd4acefaec"
                                "bd389be4bcfc49b64a0872e6cc3ababced2057ee05cde00902c77ebff206867347214cdd2055"
                                "930d6eaf14f4733f3e7d1bfbc7a2ea20b2"
                                "f14c942e05319acb5c74273f98e2774cbd87ad5c90a9587403e430ec66a78795e761d17731af"
                                "10506bf2efc6f877186d76b07e881ed162"
                                "ae2eb1547f15052434b9b5df9e7769b10f4205b4907a70c31012f037b64ce4228c38fb29");
    BigNumber divisor = Number(16, kModulus);
    BigNumber remainder;
    // A null quotient pointer asks for the remainder alone.
    ASSERT_TRUE(BigNumber::DivMod(nullptr, remainder, dividend, divisor));
    EXPECT_EQ(
        "1f53712bf781328f37c6ac289f8b93f8d3932b3a99b8470c12e0b2e7a1bb61a27a4fc3afbdb93b39412118f35611f6a7b1e5"
        "c61b7b24bf"
        "326db8fa6b353c1bc12c3efdd6f3004d483be6f2d4c9ba6fd6ea5d6690fe0312ca574533b1d9875fa6f930269fa456cb17f5"
        "74df5540d2"
        "7f5d79ff6bdb65b72401dd2e44782436ed81",
        Hex(remainder, 128));
    // quotient * divisor + remainder gives the dividend back.
    BigNumber quotient, product;
    // The dividend's upper half starts with 7f26, below the divisor's a170, so the quotient fits
    // in 16 words and the product in 32.
    ASSERT_TRUE(BigNumber::DivMod(&quotient, remainder, dividend, divisor));
    ASSERT_TRUE(product.Multiply(quotient, divisor));
    // Add refuses unequal widths, so the remainder is widened to the product's 32 words first. A
    // return of 0 then means no carry was lost.
    ASSERT_TRUE(remainder.Resize(32, false));
    ASSERT_EQ(0, product.Add(remainder));
    EXPECT_TRUE(product.Equals(dividend));
}

TEST(BigNumberTest, DivisionEdgeCases)
{
    BigNumber quotient, remainder;
    // Division by zero is reported as a failure.
    EXPECT_FALSE(quotient.Mod(remainder, Small(2, 9), Small(2, 0)));
    // The object called on receives the quotient: 5 / 7 gives 0 with remainder 5, and 100 / 7
    // below gives 14 with remainder 2.
    ASSERT_TRUE(quotient.Mod(remainder, Small(2, 5), Small(2, 7)));
    EXPECT_TRUE(quotient.IsZero());
    EXPECT_EQ(0, remainder.Compare(Small(2, 5)));
    ASSERT_TRUE(quotient.Mod(remainder, Small(2, 100), Small(2, 7)));
    EXPECT_EQ(0, quotient.Compare(Small(1, 14)));
    EXPECT_EQ(0, remainder.Compare(Small(1, 2)));
}

TEST(BigNumberTest, ModInverseOfThreeModuloSeven)
{
    BigNumber inverse;
    ASSERT_TRUE(inverse.ModInverse(Small(1, 3), Small(1, 7)));
    // 3 * 5 = 15 = 2 * 7 + 1, so 5 is the inverse.
    EXPECT_EQ(0, inverse.Compare(Small(1, 5)));
    // The first refusal comes from unequal word counts, the second from 3 and 9 sharing the factor
    // 3, which leaves no inverse.
    EXPECT_FALSE(inverse.ModInverse(Small(1, 3), Small(2, 7)));
    EXPECT_FALSE(inverse.ModInverse(Small(1, 3), Small(1, 9)));
}

TEST(BigNumberTest, MultiplyAndSquareAgree)
{
    // Two separate but equal operands are set against one object passed twice, so a shortcut for
    // squaring would have to agree with the general product.
    BigNumber a = Number(16, kBase);
    BigNumber b = Number(16, kBase);
    BigNumber product, square;
    ASSERT_TRUE(product.Multiply(a, b));
    ASSERT_TRUE(square.Multiply(a, a));
    EXPECT_EQ(32u, square.GetWordCount());
    EXPECT_TRUE(product.Equals(square));
}

TEST(BigNumberTest, ShiftsAndBitTests)
{
    // The high word is 0x180 and the low word 0xf, so the top set bit is number 64 + 8 = 72 and
    // the length is 73. Bit 128 lies past both words and reads as clear.
    BigNumber n = Number(2, "0180000000000000000f");
    EXPECT_EQ(73u, n.GetBitLength());
    EXPECT_TRUE(n.TestBit(72));
    EXPECT_FALSE(n.TestBit(128));
    BigNumber shifted = Small(1, 0);
    // 73 - 9 = 64 bits just fit into the one-word target, and bits 72 and 71 land on 63 and 62. A
    // shift by 4 leaves 69 bits, which do not fit, so it is refused below.
    ASSERT_TRUE(shifted.ShiftRightFrom(n, 9));
    EXPECT_EQ(0xc000000000000000ull, shifted.GetWords()[0]);
    BigNumber narrow = Small(1, 0);
    EXPECT_FALSE(narrow.ShiftRightFrom(n, 4));
    BigNumber low = Small(2, 0);
    // The low three bits of 0xf are 7.
    ASSERT_TRUE(low.KeepLowBits(n, 3));
    EXPECT_EQ(0, low.Compare(Small(1, 7)));
}

}  // namespace
}  // namespace Brix::Pki
