/*
 * Checks how an optional setting text becomes a cloned device's wait, kept within 5 to 30 minutes.
 */
#include "security/authentication/ClonedDeviceWait.h"

#include <gtest/gtest.h>

namespace Brix::Authentication::Server
{
namespace
{

TEST(ClonedDeviceWaitTest, LeadingNumberClampedToFiveToThirtyMinutes)
{
    // Text without a leading number gives 5, and so does a number outside 32 bits: 2147483647 is
    // capped at 30, 2147483648 falls back to 5.
    const struct
    {
        std::optional<std::string> text;
        int minutes;
    } cases[] = {
        {std::nullopt, 5}, {"", 5},   {"soon", 5},        {"12", 12},        {"12min", 12},
        {" 7", 7},         {"+9", 9}, {"4", 5},           {"-20", 5},        {"31", 30},
        {"30", 30},        {"5", 5},  {"2147483647", 30}, {"2147483648", 5}, {"-2147483649", 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.value_or("(unset)"));
        EXPECT_EQ(ClonedDeviceWait(c.text), std::chrono::minutes(c.minutes));
    }
}

}  // namespace
}  // namespace Brix::Authentication::Server
