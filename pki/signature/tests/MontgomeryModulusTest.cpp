#include "pki/signature/MontgomeryModulus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Brix::Pki
{
namespace
{

using Words = std::vector<uint64_t>;

BigNumber ToNumber(const Words& words)
{
    BigNumber n;
    EXPECT_TRUE(n.SetWordCount(static_cast<uint32_t>(words.size())));
    for (size_t i = 0; i < words.size(); ++i)
        n.GetWords()[i] = words[i];
    return n;
}

Words ToWords(const BigNumber& n)
{
    return Words(n.GetWords(), n.GetWords() + n.GetWordCount());
}

/// a b mod m by the schoolbook product and long division.
Words PlainProduct(const Words& a, const Words& b, const Words& m)
{
    BigNumber product;
    EXPECT_TRUE(product.ModMultiply(ToNumber(a), ToNumber(b), ToNumber(m)));
    return ToWords(product);
}

/// Words from a 64-bit linear congruential sequence, below m.
Words Pseudorandom(const Words& m, uint64_t seed)
{
    Words x(m.size());
    for (auto& w : x)
    {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        w = seed ^ (seed >> 29);
    }
    x.back() %= m.back();
    return x;
}

/// Moduli where the carries of the column sums and the final subtraction
/// matter: one word, all words ones, a top word of 1, and word counts that
/// are and are not a multiple of four.
std::vector<Words> Moduli()
{
    std::vector<Words> moduli = {{3}, {~uint64_t{0}}, {0xffffffff00000001}};
    moduli.push_back(Words(4, ~uint64_t{0}));
    moduli.push_back(Words(5, ~uint64_t{0}));
    Words topOne(3, 0);
    topOne[0] = 0x15;
    topOne[2] = 1;
    moduli.push_back(topOne);
    for (size_t words : {32, 33})
    {
        Words wide = Pseudorandom(Words(words, ~uint64_t{0}), 7);
        wide[0] |= 1;
        wide.back() |= uint64_t{1} << 63;
        moduli.push_back(wide);
    }
    return moduli;
}

/// 0, 1, m - 1, m - 2 and two pseudorandom values below m.
std::vector<Words> Values(const Words& m)
{
    Words one(m.size(), 0), minusOne = m, minusTwo = m;
    one[0] = 1;
    minusOne[0] -= 1;
    minusTwo[0] -= 2;
    std::vector<Words> values = {Words(m.size(), 0), one, minusOne, Pseudorandom(m, 1), Pseudorandom(m, 2)};
    if (m[0] > 2 || m.size() > 1)
        values.push_back(minusTwo);
    // Below m only: m = 3 has no room for two pseudorandom values of its own.
    for (auto& v : values)
    {
        if (ToNumber(v).Compare(ToNumber(m)) >= 0)
            v = one;
    }
    return values;
}

/// b R mod m, R = 2^(64 words), by long division.
Words ToMontgomery(const Words& b, const Words& m)
{
    const size_t n = m.size();
    Words shifted(2 * n, 0);
    std::copy(b.begin(), b.end(), shifted.begin() + static_cast<std::ptrdiff_t>(n));
    BigNumber remainder;
    EXPECT_TRUE(BigNumber::DivMod(nullptr, remainder, ToNumber(shifted), ToNumber(m)));
    return ToWords(remainder);
}

/// base^exponent mod m by right-to-left square and multiply with the
/// schoolbook products.
Words PlainPower(const Words& base, const Words& exponent, const Words& m)
{
    Words result(m.size(), 0), power = base;
    result[0] = 1;
    for (size_t bit = 0; bit < 64 * exponent.size(); ++bit)
    {
        if ((exponent[bit / 64] >> (bit % 64)) & 1)
            result = PlainProduct(result, power, m);
        power = PlainProduct(power, power, m);
    }
    return result;
}

using Instructions = MontgomeryModulus::Instructions;
const Instructions kInstructions[] = {Instructions::Fastest, Instructions::Portable};

std::string Trace(const Words& m, Instructions instructions)
{
    return std::to_string(m.size()) + " words, low word " + std::to_string(m[0]) +
           (instructions == Instructions::Portable ? ", portable" : "");
}

/// Every modulus with each kind of instructions.
std::vector<std::pair<Words, Instructions>> Cases()
{
    std::vector<std::pair<Words, Instructions>> cases;
    for (const Words& m : Moduli())
    {
        for (Instructions instructions : kInstructions)
            cases.emplace_back(m, instructions);
    }
    return cases;
}

TEST(MontgomeryModulusTest, ProductsAndSquaresAgreeWithTheSchoolbookArithmetic)
{
    for (const auto& [m, instructions] : Cases())
    {
        SCOPED_TRACE(Trace(m, instructions));
        MontgomeryModulus modulus;
        ASSERT_TRUE(modulus.Init(m.data(), m.size(), instructions));
        const size_t n = m.size();
        Words scratch(MontgomeryModulus::kScratchWords * n);
        for (const Words& a : Values(m))
        {
            const Words aR = ToMontgomery(a, m);
            for (const Words& b : Values(m))
            {
                SCOPED_TRACE(testing::Message() << "a " << a[0] << " b " << b[0]);
                // a (b R) / R = a b: one operand in Montgomery form gives the
                // plain product.
                const Words bR = ToMontgomery(b, m);
                Words product(n);
                modulus.Multiply(product.data(), a.data(), bR.data(), scratch.data());
                EXPECT_EQ(PlainProduct(a, b, m), product);
                // In place, the result over either operand.
                Words left = a, right = bR;
                modulus.Multiply(left.data(), left.data(), bR.data(), scratch.data());
                modulus.Multiply(right.data(), a.data(), right.data(), scratch.data());
                EXPECT_EQ(product, left);
                EXPECT_EQ(product, right);
            }
            // (a R)^2 / R = a^2 R.
            Words square(n);
            modulus.Square(square.data(), aR.data(), scratch.data());
            EXPECT_EQ(ToMontgomery(PlainProduct(a, a, m), m), square);
            Words inPlace = aR;
            modulus.Square(inPlace.data(), inPlace.data(), scratch.data());
            EXPECT_EQ(square, inPlace);
        }
    }
}

TEST(MontgomeryModulusTest, PowersAgreeWithTheSchoolbookArithmetic)
{
    const std::vector<Words> exponents = {{0}, {1}, {2}, {3}, {65537}, {0x8000000000000001, 0x5}};
    for (const auto& [m, instructions] : Cases())
    {
        SCOPED_TRACE(Trace(m, instructions));
        MontgomeryModulus modulus;
        ASSERT_TRUE(modulus.Init(m.data(), m.size(), instructions));
        for (const Words& base : Values(m))
        {
            for (const Words& exponent : exponents)
            {
                SCOPED_TRACE(testing::Message() << "base " << base[0] << " exponent " << exponent[0]);
                Words result(m.size());
                ASSERT_TRUE(modulus.Power(result.data(), base.data(), exponent.data(), exponent.size()));
                EXPECT_EQ(PlainPower(base, exponent, m), result);
            }
        }
    }
}

TEST(MontgomeryModulusTest, OnlyOddModuliWithATopWordAreTaken)
{
    const Words even = {4, 1}, zeroTop = {5, 0}, one = {1};
    MontgomeryModulus modulus;
    EXPECT_FALSE(modulus.Init(even.data(), even.size()));
    EXPECT_FALSE(modulus.Init(zeroTop.data(), zeroTop.size()));
    EXPECT_FALSE(modulus.Init(one.data(), 0));
    EXPECT_EQ(0u, modulus.GetWords());
    // m = 1: every residue is 0.
    ASSERT_TRUE(modulus.Init(one.data(), one.size()));
    const Words zero = {0}, exponent = {3};
    Words result = {7};
    ASSERT_TRUE(modulus.Power(result.data(), zero.data(), exponent.data(), 1));
    EXPECT_EQ(zero, result);
    ASSERT_TRUE(modulus.Power(result.data(), zero.data(), zero.data(), 1));
    EXPECT_EQ(zero, result);
}

}  // namespace
}  // namespace Brix::Pki
