/*
 * Pins down printf-style formatting at lengths around 2048 bytes and the clean-up of commas and
 * quotes in tag names.
 */
#include "infrastructure/utilities/SharedHelpers.h"

#include <gtest/gtest.h>

using namespace Brix::Common::Library;

TEST(SharedHelpersTest, FormatTextAroundTheStackBuffer)
{
    EXPECT_EQ(FormatText("Cannot load credentials: %d", 42), "Cannot load credentials: 42");
    // With its terminator, a text of 2047 characters fills 2048 bytes exactly, and one of 2048
    // needs a byte more.
    for (size_t length : {2047u, 2048u, 5000u})
    {
        const std::string long_(length, 'x');
        EXPECT_EQ(FormatText("%s", long_.c_str()), long_);
    }
}

TEST(SharedHelpersTest, CleanTagName)
{
    // Spaces are dropped only next to a comma: "a ,b" becomes "a b", while "   " and "  lead" stay
    // whole.
    const struct
    {
        std::string input;
        std::string output;
    } cases[] = {{"a,b", "a b"},       {"a, b", "a b"}, {"a ,b", "a b"},   {"a,,b", "a b"},
                 {"\"tag\"", "tag"},   {"tag,", "tag"}, {",,,", ""},       {"   ", "   "},
                 {"  lead", "  lead"}, {"x\t,", "x"},   {"plain", "plain"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CleanTagName(c.input), c.output);
    }
}
