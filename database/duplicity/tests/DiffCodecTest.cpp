/*
 * Checks the Simple-16 word codec and the block codec for sorted sequence numbers. Some tests pin
 * exact words, counts and byte sizes, so a change of the stored form shows even if it still
 * decodes; the others compress and restore lists and compare them with the input. Random input
 * comes from fixed seeds, so failures repeat.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "database/duplicity/DiffCodec.h"
#include "database/duplicity/Simple16.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{
namespace
{

std::vector<std::int64_t> Consecutive(std::int64_t first, std::size_t count)
{
    std::vector<std::int64_t> numbers(count);
    for (std::size_t i = 0; i < count; ++i)
        numbers[i] = first + static_cast<std::int64_t>(i);
    return numbers;
}

CDiffCodecHelper Compressed(const std::vector<std::int64_t>& numbers)
{
    CDiffCodec codec;
    CDiffCodecHelper block;
    codec.Compress(numbers, block);
    return block;
}

TEST(Simple16Test, SelectorsAndRoundTrip)
{
    // Twenty-eight ones fit selector 0; a 2 among the first seven moves to selector 1.
    std::vector<std::uint32_t> ones(28, 1);
    std::uint32_t words[40];
    std::size_t count = 0;
    EncodeSimple16(ones.data(), ones.size(), words, count);
    ASSERT_EQ(count, 1U);
    EXPECT_EQ(words[0], 0x0FFFFFFFU);
    ones[0] = 2;
    // The 2 needs two bits, which rules out selector 0. Selector 1 has seven 2-bit and fourteen
    // 1-bit slots, so the 21 values fill one word exactly.
    EncodeSimple16(ones.data(), 21, words, count);
    ASSERT_EQ(count, 1U);
    EXPECT_EQ(words[0] >> 28, 1U);
    // The first slot of selector 1 lies in bits 26 and 27; the mask removes the selector above it.
    EXPECT_EQ((words[0] >> 26) & 3U, 2U);

    std::mt19937 random(3);
    std::vector<std::uint32_t> values(500);
    // The limit doubles from one value to the next, up to 2^27, and then starts again at 1, so
    // narrow and wide values are mixed and all stay below the codec's 2^28.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = random() % (1U << (i % 29 == 28 ? 27 : i % 29));
    // One word per value is the worst case, reached when each value needs a word of its own.
    std::vector<std::uint32_t> encoded(values.size());
    EncodeSimple16(values.data(), values.size(), encoded.data(), count);
    std::vector<std::uint32_t> decoded(values.size() + 28);
    DecodeSimple16(GetSimple16UnpackTable(), encoded.data(), count, decoded.data(), values.size());
    decoded.resize(values.size());
    EXPECT_EQ(decoded, values);
}

TEST(Simple16Test, Errors)
{
    const std::uint32_t big = 1U << 28;
    std::uint32_t words[2];
    std::size_t count = 0;
    EXPECT_THROW(EncodeSimple16(&big, 1, words, count), std::logic_error);
    // With a count of zero the oversized value is not looked at, and the word count is set to 0
    // without an error.
    EncodeSimple16(&big, 0, words, count);
    EXPECT_EQ(count, 0U);
    std::uint32_t out[30];
    const auto& table = GetSimple16UnpackTable();
    // Each case breaks one argument and leaves the others valid, so the text shows which check
    // fired. The checks come before any word is read, so the content of words does not matter.
    const struct
    {
        const std::uint32_t* in;
        std::size_t length;
        std::uint32_t* out;
        std::size_t values;
        const char* text;
    } cases[] = {{nullptr, 1, out, 1, "Invalid input: in"},
                 {words, 0, out, 1, "Invalid input: len"},
                 {words, 1, nullptr, 1, "Invalid input: out"},
                 {words, 1, out, 0, "Invalid input: nvalue"}};
    for (const auto& c : cases)
    {
        try
        {
            DecodeSimple16(table, c.in, c.length, c.out, c.values);
            ADD_FAILURE() << c.text;
        }
        catch (const std::logic_error& e)
        {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

// The first number is stored as an exception but keeps its slot among the packed deltas, which is
// why 32 numbers fill one group of 32. Bytes are 4 per gap word, 8 per exception and 4 per packed
// word: {10, 26} gives 4 + 16 + 4 = 24. Deltas up to 15 are packed, and the width is at least 1
// unless the block is empty.
TEST(DiffCodecTest, BlockShapes)
{
    const struct
    {
        std::vector<std::int64_t> numbers;
        std::size_t gapWords;
        std::size_t exceptions;
        std::size_t packedWords;
        std::uint8_t width;
        std::uint64_t bytes;
    } cases[] = {
        {{}, 0, 0, 0, 0, 0},
        {{42}, 1, 1, 1, 1, 16},
        {Consecutive(1000, 100), 1, 1, 4, 1, 28},  // 32 + 32 + 32 + 4
        {{10, 25}, 1, 1, 1, 4, 16},                // delta 15 is packed
        {{10, 26}, 1, 2, 1, 1, 24},                // delta 16 is an exception
        {{5, 5, 5, 6}, 1, 1, 1, 1, 16},            // repeats are kept
        {Consecutive(0, 31), 1, 1, 2, 1, 20},      // 24 + 7
        {Consecutive(0, 32), 1, 1, 1, 1, 16},      // 32
        {Consecutive(0, 40), 1, 1, 2, 1, 20},      // 32 + 8
        {Consecutive(0, 56), 1, 1, 2, 1, 20},      // 32 + 24
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.numbers.size());
        const CDiffCodecHelper block = Compressed(c.numbers);
        EXPECT_EQ(block.gapWords.size(), c.gapWords);
        EXPECT_EQ(block.exceptionValues.size(), c.exceptions);
        EXPECT_EQ(block.packedDeltas.size(), c.packedWords);
        EXPECT_EQ(block.bitWidth, c.width);
        EXPECT_EQ(block.itemCount, c.numbers.size());
        EXPECT_EQ(block.ByteSize(), c.bytes);
        if (c.numbers.size() == 1)
        {
            // The only exception is at the first position, so there is no gap before it.
            EXPECT_EQ(block.gapWords[0], 0U);
        }
        // A codec other than the one that compressed the block restores it, so the block has to
        // carry all that is needed.
        CDiffCodec codec;
        std::vector<std::int64_t> back;
        codec.Decompress(block, back);
        EXPECT_EQ(back, c.numbers);
    }
}

// One codec serves all four sizes in turn, so leftovers of an earlier list would show in a later
// one.
TEST(DiffCodecTest, RoundTripOfLargeMixedLists)
{
    std::mt19937_64 random(11);
    CDiffCodec codec;
    for (const std::size_t size : {1U, 33U, 1000U, 250000U})
    {
        std::vector<std::int64_t> numbers(size);
        std::int64_t value = -5000;
        for (auto& n : numbers)
        {
            const auto roll = random() % 100;
            // About 70 of 100 steps add 0 to 2, which can be packed; the rest add up to 99,999 and
            // are mostly exceptions. The list starts below zero, never falls, and in the largest
            // case climbs past the signed 32-bit range.
            value += roll < 70 ? static_cast<std::int64_t>(roll % 3)
                               : static_cast<std::int64_t>(random() % 100000);
            n = value;
        }
        CDiffCodecHelper block;
        codec.Compress(numbers, block);
        std::vector<std::int64_t> back;
        codec.Decompress(block, back);
        EXPECT_EQ(back, numbers) << size;
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
