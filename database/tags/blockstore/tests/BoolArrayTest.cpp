/*
 * Tests a growable bit array stored in 64-bit words. Writing a bit past the end grows the array,
 * while reading or clearing one there does nothing. The rule behind most cases is that bits beyond
 * the size, in the last word too, stay clear, since growing the array later would bring them back
 * as set.
 */
#include "database/tags/blockstore/BoolArray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Bits = BoolArray<unsigned long>;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// Positions should lie below size, because set would otherwise grow the array beyond it.
Bits WithBits(std::size_t size, std::initializer_list<std::size_t> set)
{
    Bits bits(size);
    for (const std::size_t pos : set)
    {
        bits.set(pos);
    }
    return bits;
}

// Sizes round up to whole words: 65 bits need 2 words, which are 16 bytes.
TEST(BoolArrayTest, NewArrayHasWholeClearWords)
{
    const Bits bits(65);
    EXPECT_EQ(bits.sizeInBits(), 65U);
    EXPECT_EQ(bits.numberOfWords(), 2U);
    EXPECT_EQ(bits.sizeInBytes(), 16U);
    EXPECT_EQ(bits.numberOfOnes(), 0U);
}

TEST(BoolArrayTest, SetGrowsGetAndUnsetStayInside)
{
    Bits bits;
    bits.set(70);
    EXPECT_EQ(bits.sizeInBits(), 71U);
    EXPECT_EQ(bits.numberOfWords(), 2U);
    EXPECT_TRUE(bits.get(70));
    // Bit 70 is bit 6 of the second word, as 70 = 64 + 6.
    EXPECT_EQ(bits.getWord(1), 1UL << 6);
    // Bits beyond the size read as clear and clearing them changes nothing.
    EXPECT_FALSE(bits.get(71));
    EXPECT_FALSE(bits.get(5000));
    bits.unset(5000);
    EXPECT_EQ(bits.sizeInBits(), 71U);
    bits.unset(70);
    EXPECT_EQ(bits.numberOfOnes(), 0U);
}

// Bits cut off by a smaller size must stay clear when the array grows again,
// also within the last retained word and when a word is written whole.
TEST(BoolArrayTest, CutOffBitsNeverComeBack)
{
    const struct
    {
        const char* name;
        std::size_t cutTo;
    } cases[] = {{"inside the last word", 5}, {"whole words dropped", 64}, {"to nothing", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bits bits = WithBits(200, {3, 10, 63, 64, 199});
        bits.setSizeInBits(c.cutTo);
        // Rounds up to words: 5 and 64 bits both need one, 0 bits need none.
        EXPECT_EQ(bits.numberOfWords(), (c.cutTo + 63) / 64);
        bits.setSizeInBits(200);
        std::vector<std::size_t> expected;
        for (const std::size_t pos : {3, 10, 63, 64, 199})
        {
            if (pos < c.cutTo)
            {
                expected.push_back(pos);
            }
        }
        EXPECT_EQ(bits.toArray(), expected);
    }
    Bits word(10);
    // Writes 64 ones into an array of 10 bits. Only the 10 inside may survive, which the padding
    // to 64 would reveal.
    word.setWord(0, ~0UL);
    word.padWithZeroes(64);
    EXPECT_EQ(word.numberOfOnes(), 10U);
}

// Each word adds 64 bits: 0x5 sets bits 0 and 2, and the top bit of the second word is 64 + 63 =
// 127. A size of 65 does not end on a word boundary, so the call throws and adds nothing.
TEST(BoolArrayTest, AddWordNeedsWholeWords)
{
    Bits bits;
    bits.addWord(0x5UL);
    bits.addWord(1UL << 63);
    EXPECT_EQ(bits.sizeInBits(), 128U);
    EXPECT_THAT(bits.toArray(), ElementsAre(0, 2, 127));

    Bits partial(65);
    EXPECT_THAT([&] { partial.addWord(1); },
                ThrowsMessage<std::invalid_argument>("you probably didn't want to do this"));
    EXPECT_EQ(partial.numberOfWords(), 2U);
}

TEST(BoolArrayTest, CombinationsTakeTheLargerSize)
{
    const Bits shortBits = WithBits(10, {1, 2});
    const Bits longBits = WithBits(130, {2, 3, 129});
    const struct
    {
        const char* name;
        void (Bits::*op)(const Bits&, Bits&) const;
        std::vector<std::size_t> expected;
    } cases[] = {{"and", &Bits::logicaland, {2}},
                 {"or", &Bits::logicalor, {1, 2, 3, 129}},
                 {"and not", &Bits::logicalandnot, {1}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts larger and with a bit set, to show that the result replaces both the old size and
        // the old content.
        Bits out = WithBits(500, {400});
        (shortBits.*c.op)(longBits, out);
        EXPECT_EQ(out.sizeInBits(), 130U);
        EXPECT_EQ(out.toArray(), c.expected);
    }
    Bits flipped = WithBits(66, {0, 65});
    flipped.inplace_logicalnot();
    EXPECT_EQ(flipped.numberOfOnes(), 64U);
    EXPECT_FALSE(flipped.get(0));
    EXPECT_FALSE(flipped.get(65));
    flipped.padWithZeroes(128);
    EXPECT_FALSE(flipped.get(66));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
