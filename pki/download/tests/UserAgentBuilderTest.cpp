/*
 * Checks the text that BuildUserAgent writes into a caller's buffer, and its result when that text
 * fits and when it does not.
 */
#include <gtest/gtest.h>

#include <string>

#include "pki/download/UserAgentBuilder.h"

namespace
{

using Brix::Common::Library::BuildUserAgent;

TEST(UserAgentBuilderTest, BuildsTheOrdinaryAndTheProxyText)
{
    const struct
    {
        const char* name;
        const char* product;
        const char* version;
        const char* further;
        bool proxy;
        const char* expected;
    } cases[] = {
        {"full", "Hub", "1.2", "node-7", false, "Hub/1.2 (brix; node-7)"},
        {"proxy leaves the further texts out", "Hub", "1.2", "node-7", true, "Hub/1.2 (brix)"},
        {"no further text", "Hub", "1.2", "", false, "Hub/1.2 (brix)"},
        {"no version", "Hub", "", nullptr, false, "Hub (brix)"},
    };
    for (const auto& c : cases)
    {
        // Names the table row in a failure message, since the rows share the same two checks.
        SCOPED_TRACE(c.name);
        char buffer[4096];
        EXPECT_TRUE(BuildUserAgent(buffer, sizeof(buffer), c.product, c.version, "brix", c.further, "",
                                   nullptr, "", "", "", c.proxy));
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST(UserAgentBuilderTest, ATextThatDoesNotFitIsCutAndTerminated)
{
    char buffer[6];
    // Six bytes hold five characters and the terminator, so "Hub/1.2 (brix)" is cut to "Hub/1" and
    // the call reports false.
    EXPECT_FALSE(BuildUserAgent(buffer, sizeof(buffer), "Hub", "1.2", "brix", "", "", "", "", "", "", false));
    EXPECT_STREQ(buffer, "Hub/1");
    // No buffer at all also gives false.
    EXPECT_FALSE(BuildUserAgent(nullptr, 0, "Hub", "1.2", "brix", "", "", "", "", "", "", false));
}

}  // namespace
