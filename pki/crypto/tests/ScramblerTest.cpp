/*
 * Tests the XOR scrambler and the key table it reads. The table is shared state outside the
 * scrambler calls, so the fixture installs it before each test and removes it afterwards. Parsing
 * is tested without the fixture because it needs no installed table.
 */
#include "pki/crypto/ScrambleKeyTable.h"
#include "pki/crypto/Scrambler.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Brix::Pki
{
namespace
{

class ScramblerTest : public testing::Test
{
protected:
    void SetUp() override { Brix::Testing::InstallProjectScrambleKeyTable(); }
    // Removing the table keeps a later test from passing only because an earlier one had installed
    // it.
    void TearDown() override { SetScrambleKeyTable(nullptr); }
};

TEST_F(ScramblerTest, ProjectTableParsesAndStartsWithItsFirstBytes)
{
    const auto table = GetScrambleKeyTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->At(0, 0), 0x2d);
    EXPECT_EQ(table->At(5, 10), 0x49);
    // The key byte for position 0 is the XOR of six table bytes, the first of which is At(0, 0).
    EXPECT_EQ(table->KeyAt(0), 0x2d ^ 0xf5 ^ 0x9e ^ 0xb6 ^ 0xb3 ^ 0xe4);
}

TEST_F(ScramblerTest, ScrambleTwiceRestoresAndSplitsAtAnyPosition)
{
    uint8_t original[100];
    for (int i = 0; i < 100; ++i)
        original[i] = static_cast<uint8_t>(i * 37);
    uint8_t bytes[100];
    std::memcpy(bytes, original, sizeof bytes);
    ASSERT_TRUE(ScrambleBytes(bytes, 0, sizeof bytes));
    // Without this check a scrambler that did nothing would also pass the round trip.
    EXPECT_NE(std::memcmp(bytes, original, sizeof bytes), 0);
    ASSERT_TRUE(ScrambleBytes(bytes, 0, sizeof bytes));
    EXPECT_EQ(std::memcmp(bytes, original, sizeof bytes), 0);

    uint8_t whole[10], split[10];
    std::memcpy(whole, original, 10);
    std::memcpy(split, original, 10);
    // The second argument is the stream position of the first byte. Ten bytes from position 5 must
    // equal five from 5 followed by five from 10, so data can be scrambled in pieces if the caller
    // advances the position.
    ScrambleBytes(whole, 5, 10);
    ScrambleBytes(split, 5, 5);
    ScrambleBytes(split + 5, 10, 5);
    EXPECT_EQ(std::memcmp(whole, split, 10), 0);
    EXPECT_EQ(whole[0], original[0] ^ GetScrambleKeyTable()->KeyAt(5));
}

TEST_F(ScramblerTest, WithoutATableNothingIsScrambled)
{
    SetScrambleKeyTable(nullptr);
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_FALSE(ScrambleBytes(bytes, 0, sizeof bytes));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
}

TEST(ScrambleKeyTableTest, RejectsTextsThatAreNotExactly124Bytes)
{
    const std::string good = Brix::Testing::ReadProjectScrambleKeyTableText();
    ASSERT_TRUE(CScrambleKeyTable::Parse(good));
    // The cases are empty, cut short, one byte too long and one digit too long. The last two keep
    // the length but replace the first two characters, so a length check alone would not refuse
    // them.
    const std::string cases[] = {"",         good.substr(0, good.size() - 3), good + "00",
                                 good + "0", "zz" + good.substr(2),           "0x" + good.substr(2)};
    for (const auto& text : cases)
    {
        SCOPED_TRACE(text.size());
        EXPECT_FALSE(CScrambleKeyTable::Parse(text));
    }
}

}  // namespace
}  // namespace Brix::Pki
