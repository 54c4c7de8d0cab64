/*
 * Fills a string dictionary and checks how it keeps texts: each as the length of the prefix it
 * shares with the text added just before, plus the remaining characters, which go into a pool of
 * blocks. Codes follow the order of insertion, so a test addresses a text by its position among
 * the calls to getCodeForValue. Reading a code back has to rebuild the whole text.
 */
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/store/OrderPreservingDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using Dictionary = COrderPreservingDictionary<std::string>;

TEST(FrontCodedDictionaryTest, TextsAreStoredAfterTheirCommonPrefixAndReadBackWhole)
{
    Dictionary dictionary;
    // Only the text directly before counts: "bet" after "beta" shares 3 characters and adds none,
    // while "best" starts from 0 again although the earlier "bet" begins with the same two
    // letters.
    const struct
    {
        std::string text;
        std::uint32_t prefix;
        std::uint32_t suffix;
    } cases[] = {{"alpha", 0, 5}, {"alphabet", 5, 3}, {"beta", 0, 4}, {"bet", 3, 0},
                 {"bet", 3, 0},   {"", 0, 0},         {"best", 0, 4}};
    // The repeated "bet" must get a code of its own, 4, not the 3 of its first entry.
    for (std::int32_t code = 0; code < static_cast<std::int32_t>(std::size(cases)); ++code)
        EXPECT_EQ(dictionary.getCodeForValue(cases[code].text), code);
    for (std::int32_t code = 0; code < static_cast<std::int32_t>(std::size(cases)); ++code)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(dictionary.prefixLength(code), cases[code].prefix);
        EXPECT_EQ(dictionary.suffixLength(code), cases[code].suffix);
        EXPECT_EQ(dictionary.getValueForCode(code), cases[code].text);
    }
    EXPECT_EQ(dictionary.shrinkToFit(), std::size(cases));
    EXPECT_THAT([&] { dictionary.getStringForCode(0); },
                testing::ThrowsMessage<std::runtime_error>("BaseDictionary::getStringForCode()"));
}

TEST(FrontCodedDictionaryTest, PoolSharesBlocksAndGivesLargeRequestsTheirOwn)
{
    Dictionary dictionary;
    // The first text opens a 4096-byte block: 2 characters and a zero byte.
    dictionary.getCodeForValue("ab");
    EXPECT_EQ(dictionary.pool().blockCount(), 1u);
    EXPECT_EQ(dictionary.pool().bytesLeft(), 4093u);

    // Leave 100 bytes in the block.
    dictionary.getCodeForValue(std::string(3992, 'c'));
    // 3992 characters and the zero byte take 3993 of the 4093 bytes. Each text here uses another
    // letter than the one before, so no prefix is shared and the full length reaches the pool.
    EXPECT_EQ(dictionary.pool().bytesLeft(), 100u);

    // Over 1024 bytes that do not fit: a block of its own, and the current
    // block keeps its rest.
    dictionary.getCodeForValue(std::string(2000, 'x'));
    EXPECT_EQ(dictionary.pool().blockCount(), 2u);
    EXPECT_EQ(dictionary.pool().totalBytes(), 4096u + 2001u);
    EXPECT_EQ(dictionary.pool().bytesLeft(), 100u);

    // Up to 1024 bytes that do not fit: a new shared block.
    dictionary.getCodeForValue(std::string(1000, 'b'));
    EXPECT_EQ(dictionary.pool().blockCount(), 3u);
    // 1000 characters and the zero byte leave 4096 - 1001 = 3095.
    EXPECT_EQ(dictionary.pool().bytesLeft(), 3095u);
    EXPECT_EQ(dictionary.getValueForCode(3), std::string(1000, 'b'));
}

TEST(FrontCodedDictionaryTest, TextsLongerThanSixteenBitLengthsAreKeptWhole)
{
    Dictionary dictionary;
    const std::string longText(70000, 'q');
    const std::string longer = longText + "tail";
    dictionary.getCodeForValue(longText);
    dictionary.getCodeForValue(longer);
    // A 16-bit length ends at 65535 and would turn 70000 into 4464.
    EXPECT_EQ(dictionary.prefixLength(1), 70000u);
    EXPECT_EQ(dictionary.getValueForCode(0), longText);
    EXPECT_EQ(dictionary.getValueForCode(1), longer);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
