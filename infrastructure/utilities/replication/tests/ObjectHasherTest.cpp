/*
 * Checks how hexadecimal text is turned into raw bytes, with both digit cases accepted, and which
 * error each malformed text raises.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "infrastructure/utilities/replication/ObjectHasher.h"

namespace Brix::Common::Replication
{
namespace
{

TEST(ObjectHasherTest, HexTextTurnsIntoBytesOrFailsWithItsReason)
{
    EXPECT_EQ(CObjectHasher::HexToBinary(""), "");
    EXPECT_EQ(CObjectHasher::HexToBinary("0aFF"), std::string("\x0a\xff", 2));
    // An odd length (3, or 63, one short of a SHA-256 digest) is reported as incomplete. The other
    // texts have an even length and fail on their characters: a leading space or sign, which
    // common number parsers accept, is refused here.
    const struct
    {
        std::string text;
        std::string error;
    } failures[] = {
        {"0aF", "CObjectHasher: Input hexadecimal string is incomplete or malformed"},
        {std::string(63, 'a'), "CObjectHasher: Input hexadecimal string is incomplete or malformed"},
        {"0g", "CObjectHasher: Input hexadecimal string contains unexpected characters"},
        {" 1", "CObjectHasher: Input hexadecimal string contains unexpected characters"},
        {"-1", "CObjectHasher: Input hexadecimal string contains unexpected characters"},
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { CObjectHasher::HexToBinary(c.text); },
                    ::testing::ThrowsMessage<std::runtime_error>(c.error));
    }
}

}  // namespace
}  // namespace Brix::Common::Replication
