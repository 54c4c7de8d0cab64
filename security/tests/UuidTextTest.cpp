/*
 * Checks which spellings of a UUID ParseUuidText accepts and the exact message and position it
 * reports for the others. One table drives both outcomes, and accepted texts are compared through
 * their canonical lower-case form.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

#include <string>

#include "security/UuidText.h"

namespace Brix::Testing
{
namespace
{

using Brix::Security::Server::ParseUuidText;
using ::testing::ThrowsMessage;

TEST(UuidTextTest, AcceptedFormsAndTheirRefusals)
{
    const std::string canonical = "00000000-0000-0000-7002-00000000abcd";
    // Positions count from zero. In the second row sixteen zeros and "7002" fill positions 0 to
    // 19, so the blank is at 20. A text that ends too early reports its own length: 31 digits give
    // position 31. Dashes are all or nothing: once the first one is there, a missing later one is
    // an error.
    const struct
    {
        std::string text;
        const char* refusal;  // nullptr: reads as `canonical`
    } cases[] = {
        {canonical, nullptr},
        {"00000000000000007002 00000000ABCD", "Invalid UUID string at position 20: hex digit expected"},
        {"000000000000000070020000000ABCD", "Invalid UUID string at position 31: unexpected end of input"},
        {"0000000000000000700200000000ABCD", nullptr},
        {"{00000000-0000-0000-7002-00000000ABCD}", nullptr},
        {"{00000000-0000-0000-7002-00000000ABCD",
         "Invalid UUID string at position 37: unexpected end of input"},
        {"{00000000-0000-0000-7002-00000000ABCD]",
         "Invalid UUID string at position 37: closing brace expected"},
        {"00000000-0000-00007002-00000000abcd", "Invalid UUID string at position 18: dash expected"},
        {"00000000-0000-0000-7002-00000000abcd0",
         "Invalid UUID string at position 36: unexpected extra input"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        if (c.refusal)
        {
            EXPECT_THAT([&] { ParseUuidText(c.text); }, ThrowsMessage<std::runtime_error>(c.refusal));
        }
        else
        {
            EXPECT_EQ(boost::uuids::to_string(ParseUuidText(c.text)), canonical);
        }
    }
    // Empty text is no error; it reads as the nil UUID.
    EXPECT_TRUE(ParseUuidText("").is_nil());
}

}  // namespace
}  // namespace Brix::Testing
