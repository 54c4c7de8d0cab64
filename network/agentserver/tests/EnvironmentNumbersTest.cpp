/*
 * Checks how text becomes 32-bit numbers and how numbers read from the environment fall back to a
 * default. One table drives both parsers with the same texts, so the two readings can be compared
 * row by row. The other test changes process-wide variables, so its steps depend on their order
 * and it unsets them afterwards.
 */
#include <gtest/gtest.h>

#include "network/agentserver/EnvironmentNumbers.h"

namespace
{

using namespace Brix::NetworkGrpc::ServerGrpcVanilla;

TEST(EnvironmentNumbersTest, UnsignedAndSignedReadings)
{
    // An empty optional means the text is refused. 4294967295 still fits the unsigned reading but
    // not the signed one.
    const struct
    {
        std::string text;
        std::optional<std::uint32_t> unsignedValue;
        std::optional<std::int32_t> signedValue;
    } cases[] = {
        {"4", 4, 4},
        {"+600", 600, 600},
        {"-1", std::nullopt, -1},
        {"0", 0, 0},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"4294967295", 4294967295u, std::nullopt},
        {"4294967296", std::nullopt, std::nullopt},
        {"2147483647", 2147483647u, 2147483647},
        {"-2147483648", std::nullopt, -2147483647 - 1},
        {"-2147483649", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseUnsigned(c.text), c.unsignedValue);
        EXPECT_EQ(ParseSigned(c.text), c.signedValue);
    }
}

TEST(EnvironmentNumbersTest, EnvironmentGivesTheDefaultForAnythingElse)
{
    const char* name = "BRIX_TEST_AGENT_NUMBER";
    ::unsetenv(name);
    EXPECT_EQ(ReadUnsignedFromEnvironment(name, 4), 4u);
    ::setenv(name, "x", 1);
    EXPECT_EQ(ReadUnsignedFromEnvironment(name, 4), 4u);
    ::setenv(name, "7", 1);
    EXPECT_EQ(ReadUnsignedFromEnvironment(name, 4), 7u);
    ::unsetenv(name);

    ::setenv("QUOR_VANILLA_GRPC_HANDLER_COUNT", "50", 1);
    // Fifty handlers leave no tickets, while the default of 600 leaves 550.
    EXPECT_EQ(TicketLimit(ReadHandlerCount()), 0);
    ::setenv("QUOR_VANILLA_GRPC_HANDLER_COUNT", "lots", 1);
    EXPECT_EQ(ReadHandlerCount(), 600);
    ::unsetenv("QUOR_VANILLA_GRPC_HANDLER_COUNT");
    EXPECT_EQ(TicketLimit(ReadHandlerCount()), 550);
}

}  // namespace
