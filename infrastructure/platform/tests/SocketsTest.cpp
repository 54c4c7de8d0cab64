/*
 * Covers socket addresses and sockets against the real kernel, using loopback and local-path
 * sockets, with client and server in a single thread. That works because the kernel queues
 * connections and data until the other side asks for them. Addresses are heap records that may
 * form a list, and the caller frees those it builds or receives. Calls that fail give -1 or null,
 * and the reason is mostly checked through the layer error, which is reset beforehand where a
 * stale code could mislead.
 */
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Sockets.h"
#include "infrastructure/platform/Threads.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

namespace
{

PlatformAddress* Loopback(uint16_t port, uint32_t type = PLATFORM_SOCKET_STREAM)
{
    const uint8_t bytes[4] = {127, 0, 0, 1};
    return PlatformAddressFromRaw(bytes, port, PLATFORM_ADDRESS_IPV4 | type);
}

// Reads back the port a bound socket really has, which is the only way to learn it after binding
// to port 0.
uint16_t PortOf(int64_t socket)
{
    PlatformAddress* local = PlatformSocketLocalAddress(socket);
    uint16_t port = 0;
    PlatformAddressIPv4(local, &port);
    PlatformAddressFree(local);
    return port;
}

// A listening loopback socket on a free port.
struct Listener
{
    // The port is read after the bind, since the kernel replaces port 0 only then. EXPECT is used
    // because the ASSERT macros return from the function, which a constructor does not allow.
    Listener()
    {
        socket = PlatformSocketOpen(PLATFORM_SOCKET_IPV4 | PLATFORM_SOCKET_STREAM);
        PlatformAddress* any = Loopback(0);
        EXPECT_EQ(PlatformSocketBind(socket, any), 0);
        PlatformAddressFree(any);
        EXPECT_EQ(PlatformSocketListen(socket, 4), 0);
        port = PortOf(socket);
    }
    ~Listener() { PlatformSocketClose(socket); }
    int64_t socket = -1;
    uint16_t port = 0;
};

}  // namespace

TEST(SocketAddressTest, NumericResolutionWithoutLookup)
{
    // The flags are passed as a plain number, and the checks below pin down its effect: a single
    // IPv4 stream record.
    PlatformAddress* list = PlatformAddressResolve("127.0.0.1", 8080, 0x108);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(PlatformAddressNext(list), nullptr);
    EXPECT_EQ(PlatformAddressFamily(list), PLATFORM_ADDRESS_IPV4);
    EXPECT_EQ(list->family, AF_INET);
    EXPECT_EQ(list->socketType, SOCK_STREAM);
    char text[64];
    uint16_t port = 0;
    EXPECT_STREQ(PlatformAddressToText(list, text, sizeof(text), &port), "127.0.0.1");
    EXPECT_EQ(port, 8080);
    PlatformAddressFree(list);

    PlatformAddress* v6 =
        PlatformAddressResolve("::1", 443, PLATFORM_RESOLVE_NUMERIC | PLATFORM_RESOLVE_IPV6);
    ASSERT_NE(v6, nullptr);
    EXPECT_STREQ(PlatformAddressToText(v6, text, sizeof(text), &port), "::1");
    EXPECT_EQ(port, 443);
    // The address ::1 is fifteen zero bytes followed by a 1, so the last byte, at index 15, tells
    // it apart. The port output may be null.
    EXPECT_EQ(PlatformAddressIPv6(v6, nullptr)[15], 1);
    // Asking an IPv6 record for IPv4 bytes gives null and an error instead of reading the wrong
    // layout.
    EXPECT_EQ(PlatformAddressIPv4(v6, nullptr), nullptr);
    EXPECT_EQ(PlatformGetLastError(), 10);
    PlatformAddressFree(v6);

    // With numeric resolution, text that is not an address fails instead of being looked up as a
    // host name.
    EXPECT_EQ(PlatformAddressResolve("not-an-address", 1, PLATFORM_RESOLVE_NUMERIC), nullptr);
    EXPECT_EQ(PlatformGetLastError(), 1);
    PlatformAddressFree(nullptr);
}

TEST(SocketAddressTest, LocalPathsAreCutAndOnlyFullRecordsHaveText)
{
    const std::string longPath(200, 'p');
    PlatformAddress* local = PlatformAddressResolve(longPath.c_str(), 0, PLATFORM_RESOLVE_LOCAL_PATH);
    ASSERT_NE(local, nullptr);
    // The path field of a local address holds 108 bytes, so 107 characters and the terminator fit.
    // With the two bytes of the family the record is 110 bytes long.
    EXPECT_EQ(local->length, 110u);
    EXPECT_EQ(PlatformAddressFamily(local), PLATFORM_ADDRESS_LOCAL);
    EXPECT_EQ(std::string(PlatformAddressPath(local)), longPath.substr(0, 107));
    char text[256];
    EXPECT_EQ(std::string(PlatformAddressToText(local, text, sizeof(text), nullptr)),
              longPath.substr(0, 107));
    PlatformAddressFree(local);

    const std::string path = "/tmp/brix-sock-" + std::to_string(getpid());
    // Binding to a local path creates a file and fails if one is there, so a leftover from an
    // earlier process with the same id is removed first.
    unlink(path.c_str());
    PlatformAddress* bound = PlatformAddressForLocalPath(path.c_str());
    const int64_t socket = PlatformSocketOpen(PLATFORM_SOCKET_LOCAL | PLATFORM_SOCKET_STREAM);
    ASSERT_GE(socket, 0);
    ASSERT_EQ(PlatformSocketBind(socket, bound), 0);
    PlatformAddress* own = PlatformSocketLocalAddress(socket);
    ASSERT_NE(own, nullptr);
    // The kernel reports only the bytes in use. A path of 19 characters gives 2 + 19 + 1 = 22, not
    // 110.
    EXPECT_NE(own->length, 110u);
    // A record shorter than 110 bytes has no text form: the result is null and the buffer is
    // emptied, so the old text does not remain in it.
    EXPECT_EQ(PlatformAddressToText(own, text, sizeof(text), nullptr), nullptr);
    EXPECT_STREQ(text, "");
    // Comparison goes by the path and not by the record length, so the short record from the
    // kernel equals the full one that was bound.
    EXPECT_EQ(PlatformAddressCompare(own, bound), 0);
    PlatformAddressFree(own);
    PlatformAddressFree(bound);
    PlatformSocketClose(socket);
    // Closing a socket does not remove the file its bind created.
    unlink(path.c_str());
}

TEST(SocketAddressTest, RawRecordsCopiesAndOrder)
{
    const uint8_t v4[4] = {10, 0, 0, 1};
    uint8_t v6[16] = {};
    v6[0] = 0xFE;
    PlatformAddress* a = PlatformAddressFromRaw(v4, 80, PLATFORM_ADDRESS_IPV4 | PLATFORM_SOCKET_DATAGRAM);
    PlatformAddress* b = PlatformAddressFromRaw(v4, 81, PLATFORM_ADDRESS_IPV4);
    PlatformAddress* c = PlatformAddressFromRaw(v6, 1, PLATFORM_ADDRESS_IPV6);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->family, AF_INET);
    EXPECT_EQ(a->socketType, SOCK_DGRAM);
    // No socket type was given in the flags for b, so the field stays 0.
    EXPECT_EQ(b->socketType, 0);
    // The address bytes are the same, so the port decides: 80 comes before 81.
    EXPECT_LT(PlatformAddressCompare(a, b), 0);
    EXPECT_EQ(PlatformAddressCompare(a, a), 0);
    EXPECT_LT(PlatformAddressCompare(a, c), 0);  // family 2 before 10, whatever the bytes
    EXPECT_GT(PlatformAddressCompare(c, a), 0);

    // From here on c belongs to the list headed by a and must not be freed by itself.
    a->next = c;  // a two-record list
    PlatformAddress* copy = PlatformAddressCopy(a);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->next, nullptr);
    EXPECT_EQ(PlatformAddressCompare(copy->next, c), 0);
    // The copy has address bytes of its own for the second record too, so either list can be freed
    // without affecting the other.
    EXPECT_NE(copy->next->address, c->address);
    PlatformAddressFree(copy);
    PlatformAddressFree(a);  // frees c as well
    PlatformAddressFree(b);

    // Flags without an address family are refused, since they do not tell how many bytes to read.
    EXPECT_EQ(PlatformAddressFromRaw(v4, 1, 0), nullptr);
    EXPECT_EQ(PlatformGetLastError(), 71);
    EXPECT_EQ(PlatformAddressFamily(nullptr), -1);
    // The first two bytes are the family field, and in either byte order they name no known
    // family. The record can still be built, but it reports family -1 and has no text.
    const unsigned char junk[4] = {0xFF, 0x7F, 0, 0};
    PlatformAddress* unknown = PlatformAddressFromBytes(junk, sizeof(junk));
    EXPECT_EQ(PlatformAddressFamily(unknown), -1);
    char text[32];
    EXPECT_EQ(PlatformAddressToText(unknown, text, sizeof(text), nullptr), nullptr);
    EXPECT_EQ(PlatformGetLastError(), 71);
    PlatformAddressFree(unknown);
}

TEST(SocketTest, CreationAndOptions)
{
    const int64_t v6 = PlatformSocketOpen(PLATFORM_SOCKET_IPV6 | PLATFORM_SOCKET_STREAM);
    ASSERT_GE(v6, 0);
    int only = 0;
    socklen_t length = sizeof(only);
    // Asks the kernel directly: an IPv6 socket is opened for IPv6 only, so it does not also take
    // IPv4 traffic.
    ASSERT_EQ(getsockopt(static_cast<int>(v6), IPPROTO_IPV6, IPV6_V6ONLY, &only, &length), 0);
    EXPECT_EQ(only, 1);
    PlatformSocketClose(v6);

    // A socket type without a family is not enough to open a socket.
    EXPECT_EQ(PlatformSocketOpen(PLATFORM_SOCKET_STREAM), -1);
    EXPECT_EQ(PlatformGetLastError(), 10);

    const int64_t socket = PlatformSocketOpen(PLATFORM_SOCKET_IPV4 | PLATFORM_SOCKET_STREAM);
    ASSERT_GE(socket, 0);
    // An option in this group counts as success, so callers can set it without a special case.
    EXPECT_EQ(PlatformSocketSetIntOption(socket, PLATFORM_OPTION_IGNORED, 1), 0);
    // The marker value 42 shows that the two refused option numbers below return -1 without
    // touching the layer error.
    PlatformSetLayerError(42);
    EXPECT_EQ(PlatformSocketSetIntOption(socket, 4, 1), -1);
    EXPECT_EQ(PlatformSocketSetIntOption(socket, 18, 1), -1);
    EXPECT_EQ(PlatformGetLastError(), 42);
    EXPECT_EQ(PlatformSocketSetOption(socket, PLATFORM_OPTION_NO_DELAY, nullptr, 4), -1);
    EXPECT_EQ(PlatformGetLastError(), 10);

    const struct
    {
        int32_t option;
        int level;
        int name;
    } flags[] = {{PLATFORM_OPTION_NO_DELAY, IPPROTO_TCP, TCP_NODELAY},
                 {PLATFORM_OPTION_REUSE_ADDRESS, SOL_SOCKET, SO_REUSEADDR}};
    for (const auto& c : flags)
    {
        SCOPED_TRACE(c.option);
        int value = 0;
        // getsockopt reads this as the buffer size and writes back the size used, so it must be
        // set before the call.
        length = sizeof(value);
        EXPECT_EQ(PlatformSocketSetIntOption(socket, c.option, 1), 0);
        getsockopt(static_cast<int>(socket), c.level, c.name, &value, &length);
        EXPECT_NE(value, 0);
        // Two bytes are fewer than the int the option needs. The call still returns 0 but switches
        // the option off, although the value passed is 1.
        const uint16_t small = 1;
        EXPECT_EQ(PlatformSocketSetOption(socket, c.option, &small, sizeof(small)),
                  0);  // too small: set to 0
        getsockopt(static_cast<int>(socket), c.level, c.name, &value, &length);
        EXPECT_EQ(value, 0);
    }

    EXPECT_EQ(PlatformSocketSetIntOption(socket, PLATFORM_OPTION_NON_BLOCKING, 1), 0);
    // Reads the descriptor's own flags, so the check does not depend on what the layer believes it
    // has set.
    EXPECT_TRUE(fcntl(static_cast<int>(socket), F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(PlatformSocketSetIntOption(socket, PLATFORM_OPTION_NON_BLOCKING, 0), 0);
    EXPECT_FALSE(fcntl(static_cast<int>(socket), F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(PlatformSocketSetIntOption(-1, PLATFORM_OPTION_NON_BLOCKING, 1), -1);
    EXPECT_EQ(PlatformGetLastError(), 34);

    // A multicast group must be an IP address, so a request holding a local path is refused.
    PlatformAddress* path = PlatformAddressForLocalPath("/tmp/x");
    PlatformMulticastRequest request{path, 0};
    EXPECT_EQ(PlatformSocketSetOption(socket, PLATFORM_OPTION_JOIN_GROUP, &request, sizeof(request)), -1);
    EXPECT_EQ(PlatformGetLastError(), 10);
    // The request holds a pointer and a further field, so on a 64-bit system 8 bytes cover the
    // pointer alone, and the size is refused.
    EXPECT_EQ(PlatformSocketSetOption(socket, PLATFORM_OPTION_JOIN_GROUP, &request, 8), -1);
    EXPECT_EQ(PlatformGetLastError(), 10);
    PlatformAddressFree(path);

    // The value 3 is not a valid way to shut down, whereas 1, used in a later test, ends sending.
    EXPECT_EQ(PlatformSocketShutdown(socket, 3), -1);
    EXPECT_EQ(PlatformSocketClose(socket), 0);
}

TEST(SocketTest, TimedConnectToAClosedPortIsRefused)
{
    uint16_t port = 0;
    {
        // The listener closes at the end of this block, which leaves a port number that was free a
        // moment ago and where nobody listens.
        Listener closed;
        port = closed.port;
    }
    PlatformAddress* target = Loopback(port);
    const int64_t socket = PlatformSocketCreateFor(target);
    ASSERT_GE(socket, 0);
    EXPECT_EQ(PlatformSocketConnectTimeout(socket, target, 5000), -1);
    // Code 23 means the refusal itself came through; a wait that ran out would have left 15.
    EXPECT_EQ(PlatformGetLastError(), 23);
    PlatformSocketClose(socket);
    PlatformAddressFree(target);
}

TEST(SocketTest, TimedConnectAcceptSendAndReceive)
{
    Listener listener;
    PlatformSetLayerError(0);
    // No client has connected yet, so the accept must give up after 20 ms and report a timeout.
    EXPECT_EQ(PlatformSocketAcceptTimeout(listener.socket, nullptr, 20), -1);
    EXPECT_EQ(PlatformGetLastError(), 15);

    PlatformAddress* target = Loopback(listener.port);
    const int64_t client = PlatformSocketCreateFor(target);
    // The kernel completes the connection from the listen queue, so this succeeds before accept is
    // called, and one thread can play both sides.
    ASSERT_EQ(PlatformSocketConnectTimeout(client, target, 5000), 0);
    EXPECT_TRUE(fcntl(static_cast<int>(client), F_GETFL) & O_NONBLOCK);  // stays non-blocking
    PlatformAddress* peer = nullptr;
    const int64_t server = PlatformSocketAcceptTimeout(listener.socket, &peer, 5000);
    ASSERT_GE(server, 0);
    ASSERT_NE(peer, nullptr);
    PlatformAddress* clientAddress = PlatformSocketLocalAddress(client);
    // The peer address that accept hands out must be the client's own local address, including the
    // port the kernel chose for it.
    EXPECT_EQ(PlatformAddressCompare(peer, clientAddress), 0);
    PlatformAddressFree(clientAddress);
    PlatformAddressFree(peer);

    char buffer[16] = {};
    EXPECT_EQ(PlatformSocketRecvTimeout(server, buffer, sizeof(buffer), 0, 20), -1);
    EXPECT_EQ(PlatformGetLastError(), 15);
    EXPECT_EQ(PlatformSocketSendAllTimeout(client, "hello", 5, 0, 5000), 5);
    // Peeking leaves the data in the queue: two bytes are looked at here, and the next receive
    // still gets all five.
    EXPECT_EQ(PlatformSocketRecvTimeout(server, buffer, 2, PLATFORM_IO_PEEK, 5000), 2);
    EXPECT_EQ(PlatformSocketRecvTimeout(server, buffer, sizeof(buffer), 0, 5000), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(PlatformSocketSend(server, "ok", 2, 0), 2);
    EXPECT_EQ(PlatformSocketRecvTimeout(client, buffer, sizeof(buffer), 0, 5000), 2);

    // Ends the client's sending side only. The server then reads 0, which tells an orderly end
    // from the -1 of a timeout.
    EXPECT_EQ(PlatformSocketShutdown(client, 1), 0);
    EXPECT_EQ(PlatformSocketRecvTimeout(server, buffer, sizeof(buffer), 0, 5000), 0);  // orderly close
    PlatformSocketClose(server);
    // Sending to a closed peer fails without a broken-pipe signal.
    int64_t sent = 0;
    // Stops at the first failure, and up to 100 tries allow for sends accepted before the kernel
    // reports the broken connection. A broken-pipe signal would end the whole test process here.
    for (int i = 0; i < 100 && sent >= 0; ++i)
        sent = PlatformSocketSend(client, "x", 1, 0);
    EXPECT_EQ(sent, -1);
    PlatformSocketClose(client);
    PlatformAddressFree(target);

    // The timed calls answer an invalid socket with code 10, unlike the non-blocking option above,
    // which gives 34.
    EXPECT_EQ(PlatformSocketRecvTimeout(-1, buffer, 1, 0, 10), -1);
    EXPECT_EQ(PlatformGetLastError(), 10);
    EXPECT_EQ(PlatformSocketConnectTimeout(-1, nullptr, 10), -1);
    EXPECT_EQ(PlatformGetLastError(), 10);
}

TEST(SocketTest, SendAllGivesUpWhenThePeerStopsReading)
{
    Listener listener;
    PlatformAddress* target = Loopback(listener.port);
    const int64_t client = PlatformSocketCreateFor(target);
    // Small buffers on both sides make the connection fill up soon, because the server never
    // reads.
    PlatformSocketSetIntOption(client, PLATFORM_OPTION_SEND_BUFFER, 4096);
    ASSERT_EQ(PlatformSocketConnect(client, target), 0);  // a blocking socket
    const int64_t server = PlatformSocketAccept(listener.socket, nullptr);
    ASSERT_GE(server, 0);
    PlatformSocketSetIntOption(server, PLATFORM_OPTION_RECEIVE_BUFFER, 4096);

    // 16 MiB is far more than the two buffers can take, so sending must stall part of the way.
    const std::vector<char> data(16 * 1024 * 1024, 'z');
    PlatformSetLayerError(0);
    // The time limit has to hold on a blocking socket too. Bytes already sent are not reported: an
    // incomplete send gives -1, not a count.
    EXPECT_EQ(PlatformSocketSendAllTimeout(client, data.data(), data.size(), 0, 300), -1);
    EXPECT_EQ(PlatformGetLastError(), 15);
    PlatformSocketClose(server);
    PlatformSocketClose(client);
    PlatformAddressFree(target);
}

TEST(SocketTest, DatagramsCarryTheirSource)
{
    const int64_t receiver = PlatformSocketOpen(PLATFORM_SOCKET_IPV4 | PLATFORM_SOCKET_DATAGRAM);
    const int64_t sender = PlatformSocketOpen(PLATFORM_SOCKET_IPV4 | PLATFORM_SOCKET_DATAGRAM);
    PlatformAddress* any = Loopback(0, PLATFORM_SOCKET_DATAGRAM);
    ASSERT_EQ(PlatformSocketBind(receiver, any), 0);
    // The same record serves both binds, since port 0 gives each socket a port of its own.
    ASSERT_EQ(PlatformSocketBind(sender, any), 0);
    PlatformAddress* destination = Loopback(PortOf(receiver), PLATFORM_SOCKET_DATAGRAM);
    // The datagram waits in the receiver's queue, so the receive below finds it there without a
    // second thread.
    EXPECT_EQ(PlatformSocketSendTo(sender, "ping", 4, 0, destination), 4);

    char buffer[8] = {};
    PlatformAddress* source = nullptr;
    EXPECT_EQ(PlatformSocketRecvFrom(receiver, buffer, sizeof(buffer), 0, &source), 4);
    EXPECT_STREQ(buffer, "ping");
    PlatformAddress* senderAddress = PlatformSocketLocalAddress(sender);
    // The source record is created by the receive and freed here. It must match the sender's bound
    // address, port included.
    EXPECT_EQ(PlatformAddressCompare(source, senderAddress), 0);
    PlatformAddressFree(source);
    PlatformAddressFree(senderAddress);
    PlatformAddressFree(destination);
    PlatformAddressFree(any);
    PlatformSocketClose(sender);
    PlatformSocketClose(receiver);
}
