/*
 * Checks the bit packing routines for groups of 8, 16, 24 and 32 values and the loop variants for
 * other counts. Fixed words pin down the bit layout, round trips cover the widths 0 to 4, and
 * width 5 has to be refused. The routines return the position behind the words they used, so most
 * checks compare that pointer as well as the data.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "database/duplicity/BitPacking.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{
namespace
{

// Value i starts at bit i * width, counted from the least significant bit. In the first case the
// ones at positions 0, 2, 3 and 7 give 1 + 4 + 8 + 128 = 0x8D.
TEST(BitPackingTest, KnownWords)
{
    const struct
    {
        std::vector<std::uint32_t> values;
        std::uint32_t width;
        std::vector<std::uint32_t> words;
    } cases[] = {
        {{1, 0, 1, 1, 0, 0, 0, 1}, 1, {0x8D}},
        {{15, 15, 15, 15, 15, 15, 15, 15}, 4, {0xFFFFFFFF}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}, 3, {0x88FAC688, 0x0000FAC6}},
    };
    for (const auto& c : cases)
    {
        // The filler shows that packing replaces the old content of a word instead of merging into
        // it.
        std::vector<std::uint32_t> words(4, 0xDEADBEEF);
        const std::uint32_t* end = c.values.size() == 8
                                       ? fastpackwithoutmask_8(c.values.data(), words.data(), c.width)
                                       : fastpackwithoutmask_16(c.values.data(), words.data(), c.width);
        // This has to hold before the resize below, which cuts off the words that were not
        // written.
        ASSERT_EQ(end - words.data(), static_cast<long>(c.words.size()));
        words.resize(c.words.size());
        EXPECT_EQ(words, c.words);
    }
    // Value 10 (2) straddles: its low two bits are the top of the first word.
    EXPECT_EQ(0x88FAC688U >> 30, 2U);

    const std::uint32_t tail[] = {5, 6, 7};
    std::uint32_t word = 0;
    EXPECT_EQ(fastpackwithoutmask_loop(tail, &word, 3, 3), &word + 1);
    // 5 + (6 << 3) + (7 << 6) = 5 + 48 + 448 = 501, which is 0x1F5.
    EXPECT_EQ(word, 0x1F5U);
}

// Width 0 takes no words, so the returned pointer equals the one passed in, yet unpacking still
// has to write zeros over the nines.
TEST(BitPackingTest, WidthZeroAndMaskedUnpack)
{
    std::uint32_t values[32] = {};
    std::uint32_t words[4] = {};
    EXPECT_EQ(fastpackwithoutmask_32(values, words, 0), words);
    EXPECT_EQ(fastpackwithoutmask_loop(values, words, 0, 5), words);
    std::uint32_t out[24];
    std::fill(std::begin(out), std::end(out), 9U);
    EXPECT_EQ(fastunpack_24(words, out, 0), words);
    for (const std::uint32_t v : out)
        EXPECT_EQ(v, 0U);

    // Eight values of two bits use half of the word. The other half is ones as well, so a missing
    // mask would give values above 3, and the pointer still moves by a whole word.
    const std::uint32_t ones = 0xFFFFFFFF;
    std::uint32_t eight[8] = {};
    EXPECT_EQ(fastunpack_8(&ones, eight, 2), &ones + 1);
    for (const std::uint32_t v : eight)
        EXPECT_EQ(v, 3U);
}

TEST(BitPackingTest, RoundTripEveryGroupAndWidth)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    for (std::uint32_t width = 0; width <= 4; ++width)
    {
        SCOPED_TRACE(width);
        for (const std::uint32_t size : {8U, 16U, 24U, 32U, 7U})
        {
            std::vector<std::uint32_t> values(size);
            for (auto& v : values)
                v = width == 0 ? 0 : random() % (1U << width);
            // Words full of ones reveal any bit that packing fails to clear.
            std::vector<std::uint32_t> words(8, 0xFFFFFFFF);
            // No value of four bits reaches 77, so an entry that unpacking skipped cannot pass for
            // a correct one.
            std::vector<std::uint32_t> back(32, 77);
            // Rounds up to whole words: 24 values of 3 bits are 72 bits, and (72 + 31) / 32 gives
            // 3.
            const std::uint32_t expectedWords = (size * width + 31) / 32;
            switch (size)
            {
                case 8:
                    EXPECT_EQ(fastpackwithoutmask_8(values.data(), words.data(), width) - words.data(),
                              expectedWords);
                    EXPECT_EQ(fastunpack_8(words.data(), back.data(), width) - words.data(), expectedWords);
                    break;
                case 16:
                    EXPECT_EQ(fastpackwithoutmask_16(values.data(), words.data(), width) - words.data(),
                              expectedWords);
                    EXPECT_EQ(fastunpack_16(words.data(), back.data(), width) - words.data(), expectedWords);
                    break;
                case 24:
                    EXPECT_EQ(fastpackwithoutmask_24(values.data(), words.data(), width) - words.data(),
                              expectedWords);
                    EXPECT_EQ(fastunpack_24(words.data(), back.data(), width) - words.data(), expectedWords);
                    break;
                case 32:
                    EXPECT_EQ(fastpackwithoutmask_32(values.data(), words.data(), width) - words.data(),
                              expectedWords);
                    EXPECT_EQ(fastunpack_32(words.data(), back.data(), width) - words.data(), expectedWords);
                    break;
                default:
                    // Seven values have no group routine of their own, so they go through the loop
                    // variants, where just the data is compared.
                    fastpackwithoutmask_loop(values.data(), words.data(), width, size);
                    fastunpack_loop8(words.data(), back.data(), width, size);
                    break;
            }
            // The buffer has room for the largest group; the entries behind this group's size are
            // not part of the comparison.
            back.resize(size);
            EXPECT_EQ(back, values);
        }
    }
}

// Width 5 is the first above the supported range. The expected text is the bare routine name,
// except for fastpackwithoutmask_loop, which adds the width.
TEST(BitPackingTest, WidthFiveNamesTheRoutine)
{
    std::uint32_t values[32] = {};
    std::uint32_t words[8] = {};
    const struct
    {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { fastpackwithoutmask_8(values, words, 5); }, "fastpackwithoutmask_8"},
        {[&] { fastpackwithoutmask_16(values, words, 5); }, "fastpackwithoutmask_16"},
        {[&] { fastpackwithoutmask_24(values, words, 5); }, "fastpackwithoutmask_24"},
        {[&] { fastpackwithoutmask_32(values, words, 5); }, "fastpackwithoutmask_32"},
        {[&] { fastunpack_8(words, values, 5); }, "fastunpack_8"},
        {[&] { fastunpack_16(words, values, 5); }, "fastunpack_16"},
        {[&] { fastunpack_24(words, values, 5); }, "fastunpack_24"},
        {[&] { fastunpack_32(words, values, 5); }, "fastunpack_32"},
        {[&] { fastpackwithoutmask_loop(values, words, 5, 3); }, "fastpackwithoutmask_loop(): #bits: 5"},
        {[&] { fastunpack_loop8(words, values, 5, 3); }, "fastunpack_loop8"},
    };
    for (const auto& c : cases)
        EXPECT_THROW(
            {
                try
                {
                    c.call();
                }
                catch (const std::runtime_error& e)
                {
                    EXPECT_STREQ(e.what(), c.text);
                    // The inner handler checks the text and passes the exception on, because
                    // EXPECT_THROW fails if nothing leaves the block.
                    throw;
                }
            },
            std::runtime_error);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
