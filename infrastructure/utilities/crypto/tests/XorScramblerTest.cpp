/*
 * Checks the scrambler in raw and hex form: round trips, the choice of key bytes, malformed hex,
 * empty input and the missing key table. The table is global state, so the fixture installs it
 * before each test and removes it afterwards.
 */
#include "infrastructure/utilities/crypto/XorScrambler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "pki/testing/ProjectScrambleKeyTable.h"

namespace Brix::Common::Library
{
namespace
{

using testing::ThrowsMessage;

class XorScramblerTest : public testing::Test
{
protected:
    void SetUp() override { m_table = Brix::Testing::InstallProjectScrambleKeyTable(); }
    void TearDown() override { Brix::Pki::SetScrambleKeyTable(nullptr); }

    // Keeps the installed table at hand so that tests can compare scrambled bytes with its keys.
    std::shared_ptr<const Brix::Pki::CScrambleKeyTable> m_table;
};

TEST_F(XorScramblerTest, RoundTripsInBothForms)
{
    // The explicit length 4 keeps the bytes after the embedded null, which a plain literal would
    // cut off.
    const std::string values[] = {"p", "secret", std::string("a\0b\xff", 4), std::string(300, 'x')};
    for (const auto& value : values)
    {
        SCOPED_TRACE(value.size());
        const std::string raw = XorScrambleString(value, true);
        const std::string hex = XorScrambleString(value, false);
        EXPECT_EQ(raw.size(), value.size());
        EXPECT_EQ(hex.size(), 2 * value.size());
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_NE(raw, value);
        EXPECT_EQ(XorScrambleBytes(raw, true), value);
        EXPECT_EQ(XorScrambleBytes(hex, false), value);
        EXPECT_EQ(XorScrambleString(value, true), raw);
    }
}

TEST_F(XorScramblerTest, KeyStreamDependsOnTheLength)
{
    // Byte i of a value of length L is XORed with the table's key at L + i.
    const std::string one = XorScrambleString(std::string(1, '\0'), true);
    EXPECT_EQ(static_cast<unsigned char>(one[0]), m_table->KeyAt(1));
    const std::string two = XorScrambleString(std::string(2, '\0'), true);
    EXPECT_EQ(static_cast<unsigned char>(two[0]), m_table->KeyAt(2));
    EXPECT_EQ(static_cast<unsigned char>(two[1]), m_table->KeyAt(3));
    // Both values start with "a", but it is XORed with key 2 in one and key 3 in the other.
    EXPECT_NE(XorScrambleString("ab", true)[0], XorScrambleString("abc", true)[0]);
}

TEST_F(XorScramblerTest, HexErrorsAndEmptyValues)
{
    // The length is even, so the lower-case "a" alone causes this error.
    EXPECT_THAT([] { XorScrambleBytes("0a", false); },
                ThrowsMessage<std::runtime_error>("Invalid character found in the field."));
    EXPECT_THAT([] { XorScrambleBytes("ABC", false); },
                ThrowsMessage<std::runtime_error>("Odd character count in the field."));
    EXPECT_EQ(XorScrambleString("", true), "");
    EXPECT_EQ(XorScrambleBytes("", false), "");
    std::string target = "kept";
    XorScrambleInto("abc", 0, target, true);
    XorUnscrambleInto(nullptr, 3, target, false);
    EXPECT_EQ(target, "kept");
    XorScrambleInto("abc", 3, target, false);
    EXPECT_EQ(target, XorScrambleString("abc", false));
    // The source is the target's own buffer, so the function must finish reading it before it
    // changes the target.
    XorUnscrambleInto(target.data(), target.size(), target, false);
    EXPECT_EQ(target, "abc");
}

TEST_F(XorScramblerTest, FailsWithoutAnInstalledTable)
{
    // The fixture has already installed a table, so it has to be taken away first.
    Brix::Pki::SetScrambleKeyTable(nullptr);
    EXPECT_THAT([] { XorScrambleString("x", true); },
                ThrowsMessage<std::runtime_error>("The scramble key table is not configured."));
}

}  // namespace
}  // namespace Brix::Common::Library
