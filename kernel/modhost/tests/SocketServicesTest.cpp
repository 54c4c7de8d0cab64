/*
 * Exercises the socket and address services over IPv4 loopback, calling them by number. A call
 * returns 0 on success and hands its results back through pointers. The fixture builds a listening
 * socket for each test and keeps the address it was really bound to, which clients then connect
 * to. Sockets, addresses and sets are handles that the tests release themselves.
 */
#include <string>

#include <gtest/gtest.h>

#include "kernel/modhost/tests/ServiceCall.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

constexpr std::uint32_t kIpv4Stream = 0x101;
constexpr std::int64_t kNoSocket = -1;
constexpr std::int64_t kWaitMs = 10000;

// Cuts each UTF-16 unit to one char, which is exact only for ASCII such as a dotted address.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
    {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

/// A listening loopback socket on port 0, made through the services.
class SocketServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const unsigned char loopback[] = {127, 0, 0, 1};
        ASSERT_EQ(Service(2869, loopback, 0, kIpv4Stream, &listenAddress), 0u);
        ASSERT_EQ(Service(2861, listenAddress, &listener), 0u);
        ASSERT_EQ(Service(2877, listener, listenAddress), 0u);
        ASSERT_EQ(Service(2878, listener, 4), 0u);
        // Binding to port 0 lets the system pick a free port, so the real address has to be asked
        // from the socket after the bind.
        ASSERT_EQ(Service(2870, listener, &boundAddress), 0u);
        const void* bytes = nullptr;
        ASSERT_EQ(Service(2873, boundAddress, &port, &bytes), 0u);
        ASSERT_NE(port, 0);
    }
    // GoogleTest runs this even when SetUp failed, so some handles may still have their initial
    // values.
    void TearDown() override
    {
        Service(2864, listener);
        Service(2872, listenAddress);
        Service(2872, boundAddress);
    }

    void* listenAddress = nullptr;
    void* boundAddress = nullptr;
    std::int64_t listener = kNoSocket;
    std::uint16_t port = 0;
};

TEST_F(SocketServicesTest, ConnectAcceptSendAndReceiveOverLoopback)
{
    char16_t text[64];
    std::uint16_t textPort = 0;
    ASSERT_EQ(Service(2875, boundAddress, text, 64, &textPort), 0u);
    EXPECT_EQ(Narrow(text), "127.0.0.1");
    EXPECT_EQ(textPort, port);

    std::int64_t client = kNoSocket;
    ASSERT_EQ(Service(2860, kIpv4Stream, &client), 0u);
    // One thread can play both sides because the system completes the connection into the listen
    // queue before it is accepted.
    ASSERT_EQ(Service(2876, client, boundAddress, kWaitMs), 0u);
    std::int64_t accepted = kNoSocket;
    void* peer = nullptr;
    ASSERT_EQ(Service(2879, listener, &peer, kWaitMs, &accepted), 0u);
    ASSERT_NE(accepted, kNoSocket);
    // Starts at 1 so that the 0 for equal addresses must come from the call.
    std::int32_t order = 1;
    void* peerCopy = nullptr;
    ASSERT_EQ(Service(2887, peer, &peerCopy), 0u);
    ASSERT_EQ(Service(2888, peer, peerCopy, &order), 0u);
    EXPECT_EQ(order, 0);

    std::int64_t sent = 0;
    ASSERT_EQ(Service(2865, client, "ping", 4, 0, -1, &sent), 0u);
    EXPECT_EQ(sent, 4);

    void* set = nullptr;
    ASSERT_EQ(Service(2880, &set), 0u);
    // The accepted socket has four unread bytes, so the wait reports one ready socket. Position 0
    // is valid here, while 3 is refused below.
    ASSERT_EQ(Service(2881, set, 0, accepted), 0u);
    std::int32_t ready = 0;
    ASSERT_EQ(Service(2886, set, kWaitMs, &ready), 0u);
    EXPECT_EQ(ready, 1);
    std::uint8_t flag = 0;
    ASSERT_EQ(Service(2882, set, 0, accepted, &flag), 0u);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Service(2881, set, 3, accepted), 7010u);
    Service(2885, set);

    char buffer[8] = {};
    std::int64_t received = 0;
    ASSERT_EQ(Service(2866, accepted, buffer, sizeof(buffer), 0, kWaitMs, &received), 0u);
    EXPECT_EQ(std::string(buffer, received), "ping");
    // Sending zero bytes succeeds with a count of 0; a negative length is refused with 7010.
    ASSERT_EQ(Service(2865, accepted, "", 0, 0, -1, &sent), 0u);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(Service(2865, accepted, "x", -1, 0, -1, &sent), 7010u);

    // The client has to close before the last receive, which would otherwise wait for data until
    // its time runs out.
    EXPECT_EQ(Service(2864, client), 0u);
    ASSERT_EQ(Service(2866, accepted, buffer, sizeof(buffer), 0, kWaitMs, &received), 0u);
    EXPECT_EQ(received, 0);  // the peer closed
    EXPECT_EQ(Service(2864, accepted), 0u);
    Service(2872, peer);
    Service(2872, peerCopy);
}

TEST_F(SocketServicesTest, ResolveAndAddressQueries)
{
    const std::u16string host = u"127.0.0.1";
    void* list = nullptr;
    ASSERT_EQ(Service(2868, host.c_str(), 443, 0x108, &list), 0u);
    std::int32_t family = 0;
    ASSERT_EQ(Service(2874, list, &family), 0u);
    EXPECT_EQ(family, 1);
    // Starts non-null, so the null that ends the one-entry list must be written by the service.
    void* next = &list;
    ASSERT_EQ(Service(2871, list, &next), 0u);
    EXPECT_EQ(next, nullptr);
    std::uint16_t resolvedPort = 0;
    const unsigned char* bytes = nullptr;
    ASSERT_EQ(Service(2873, list, &resolvedPort, &bytes), 0u);
    EXPECT_EQ(resolvedPort, 443);
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(Service(2872, list), 0u);

    // The .invalid domain is reserved and does not resolve. A failed lookup gives 5000, unlike the
    // 7010 for bad arguments.
    const std::u16string unknown = u"no such host.invalid";
    EXPECT_EQ(Service(2868, unknown.c_str(), 1, 0x8, &list), 5000u);
    EXPECT_EQ(Service(2864, kNoSocket), 7010u);
    EXPECT_EQ(Service(2876, kNoSocket, boundAddress, -1), 7010u);
    EXPECT_EQ(Service(2875, boundAddress, nullptr, 0, nullptr), 7010u);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
