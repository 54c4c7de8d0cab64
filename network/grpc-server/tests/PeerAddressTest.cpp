/*
 * Runs SplitPeerAddress over a table of peer texts, where each malformed one must give port 0 and
 * an empty host.
 */
#include <gtest/gtest.h>

#include "network/grpc-server/PeerAddress.h"

namespace
{

using Brix::NetworkGrpc::Server::SplitPeerAddress;

TEST(PeerAddressTest, SplitsHostAndPortOrGivesNothing)
{
    // 65535 is the largest port that fits. The minus sign is rejected because from_chars reads an
    // unsigned type, and the unix path has no digits after its colon.
    const struct
    {
        std::string peer;
        std::uint16_t port;
        std::string host;
    } cases[] = {
        {"ipv4:10.0.0.5:443", 443, "10.0.0.5"},
        {"ipv4:192.0.2.7:50123", 50123, "192.0.2.7"},
        {"ipv6:[::1]:50000", 50000, "[::1]"},
        {"ipv6:[2001:db8::5]:65535", 65535, "[2001:db8::5]"},
        {"no-colon", 0, ""},
        {"ipv4:10.0.0.5:", 0, ""},
        {"ipv4:10.0.0.5:70000", 0, ""},
        {"ipv4:10.0.0.5:12a", 0, ""},
        {"ipv4:10.0.0.5:-1", 0, ""},
        {"unix:/run/brix/agent.sock", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.peer);
        const auto [port, host] = SplitPeerAddress(c.peer);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(host, c.host);
    }
}

}  // namespace
