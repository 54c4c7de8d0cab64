#pragma once
// Sockets of the platform layer: address records and lists, name
// resolution, sockets with the layer's flag encoding and numbered options,
// plain send and receive, and timed connect, receive, send-all and accept
// that wait on a socket wait set. Sockets are descriptors held in signed
// 64-bit values (-1 for none). Failures return -1 or null with the reason in
// the last-error record. No operation raises the broken-pipe signal.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /// One element of an address list; the list owns its records and their bytes.
    typedef struct PlatformAddress
    {
        void* address;    ///< the system's socket address for the family
        uint32_t length;  ///< bytes at address
        int32_t family;   ///< as the resolver reported it; 0 for records made from raw addresses
        int32_t socketType;
        int32_t protocol;
        struct PlatformAddress* next;
    } PlatformAddress;

/// Address kinds of PlatformAddressFamily.
#define PLATFORM_ADDRESS_IPV4 1
#define PLATFORM_ADDRESS_IPV6 2
#define PLATFORM_ADDRESS_LOCAL 3

/// Socket flags of PlatformSocketOpen: family in bits 0-1, type in bits 8-9.
#define PLATFORM_SOCKET_IPV4 0x1
#define PLATFORM_SOCKET_IPV6 0x2
#define PLATFORM_SOCKET_LOCAL 0x3
#define PLATFORM_SOCKET_STREAM 0x100
#define PLATFORM_SOCKET_DATAGRAM 0x200
#define PLATFORM_SOCKET_RAW 0x300
#define PLATFORM_SOCKET_ICMP 0x10000

/// Resolution flags of PlatformAddressResolve.
#define PLATFORM_RESOLVE_IPV4 0x1
#define PLATFORM_RESOLVE_IPV6 0x2
#define PLATFORM_RESOLVE_PASSIVE 0x4
#define PLATFORM_RESOLVE_NUMERIC 0x8
#define PLATFORM_RESOLVE_LOCAL_PATH 0x10
#define PLATFORM_RESOLVE_STREAM 0x100
#define PLATFORM_RESOLVE_DATAGRAM 0x200

/// I/O flags of send and receive.
#define PLATFORM_IO_OUT_OF_BAND 0x1
#define PLATFORM_IO_PEEK 0x2

    /// Option numbers of PlatformSocketSetOption.
    enum PlatformSocketOption
    {
        PLATFORM_OPTION_NON_BLOCKING = 1,
        PLATFORM_OPTION_REUSE_ADDRESS = 2,
        PLATFORM_OPTION_IPV6_ONLY = 3,
        PLATFORM_OPTION_IPV4_MULTICAST_INTERFACE = 6,
        PLATFORM_OPTION_IPV4_MULTICAST_TTL = 7,
        PLATFORM_OPTION_IPV4_MULTICAST_LOOP = 8,
        PLATFORM_OPTION_JOIN_GROUP = 9,
        PLATFORM_OPTION_LEAVE_GROUP = 10,
        PLATFORM_OPTION_IPV6_MULTICAST_INTERFACE = 11,
        PLATFORM_OPTION_IPV6_MULTICAST_HOPS = 12,
        PLATFORM_OPTION_IPV6_MULTICAST_LOOP = 13,
        PLATFORM_OPTION_NO_DELAY = 14,
        PLATFORM_OPTION_IGNORED = 15,
        PLATFORM_OPTION_RECEIVE_BUFFER = 16,
        PLATFORM_OPTION_SEND_BUFFER = 17
    };

    /// Value of the join and leave options (16 bytes): the group and, for IPv4,
    /// the interface address (network order) or, for IPv6, the interface index.
    typedef struct PlatformMulticastRequest
    {
        const PlatformAddress* group;
        uint32_t interfaceValue;
    } PlatformMulticastRequest;

    PlatformAddress* PlatformAddressFromBytes(const void* address, uint32_t length);
    /// A list in the resolver's order, or null (layer error 2 for the resolver's
    /// memory error, 1 for any other).
    PlatformAddress* PlatformAddressResolve(const char* host, uint32_t port, uint32_t flags);
    /// A local-socket record; the path is cut to 107 characters.
    PlatformAddress* PlatformAddressForLocalPath(const char* path);
    /// From 4 (kind 1) or 16 (kind 2) address bytes in network order, or a path
    /// (kind 3); the kind in flags bits 0-1, the socket type in bits 8-9.
    PlatformAddress* PlatformAddressFromRaw(const void* raw, uint32_t port, uint32_t flags);
    PlatformAddress* PlatformSocketLocalAddress(int64_t socket);
    PlatformAddress* PlatformAddressNext(const PlatformAddress* record);
    /// Frees the record and all that follow it; null is allowed.
    void PlatformAddressFree(PlatformAddress* record);
    PlatformAddress* PlatformAddressCopy(const PlatformAddress* record);
    /// PLATFORM_ADDRESS_*, or -1 for null and other kinds.
    int32_t PlatformAddressFamily(const PlatformAddress* record);
    /// Pointers into the record's bytes; the port in host order when asked for.
    const uint8_t* PlatformAddressIPv4(const PlatformAddress* record, uint16_t* port);
    const uint8_t* PlatformAddressIPv6(const PlatformAddress* record, uint16_t* port);
    const char* PlatformAddressPath(const PlatformAddress* record);
    /// The numeric address text (or a local path) in the buffer, or null.
    char* PlatformAddressToText(const PlatformAddress* record, char* buffer, size_t size, uint16_t* port);
    int PlatformAddressCompare(const PlatformAddress* a, const PlatformAddress* b);

    /// Close-on-exec; IPv6 sockets are made IPv6-only.
    int64_t PlatformSocketCreate(int32_t family, int32_t type, int32_t protocol);
    int64_t PlatformSocketOpen(uint32_t flags);
    int64_t PlatformSocketCreateFor(const PlatformAddress* record);
    int PlatformSocketSetOption(int64_t socket, int32_t option, const void* value, size_t size);
    int PlatformSocketSetIntOption(int64_t socket, int32_t option, int32_t value);
    /// Makes the socket's pending error the last error (0 when none); 0 or -1.
    int PlatformSocketGetError(int64_t socket);
    int PlatformSocketClose(int64_t socket);
    int64_t PlatformSocketRecv(int64_t socket, void* buffer, size_t size, uint32_t flags);
    int64_t PlatformSocketSend(int64_t socket, const void* data, size_t length, uint32_t flags);
    int64_t PlatformSocketRecvFrom(int64_t socket, void* buffer, size_t size, uint32_t flags,
                                   PlatformAddress** source);
    int64_t PlatformSocketSendTo(int64_t socket, const void* data, size_t length, uint32_t flags,
                                 const PlatformAddress* destination);
    int PlatformSocketConnect(int64_t socket, const PlatformAddress* record);
    int PlatformSocketBind(int64_t socket, const PlatformAddress* record);
    int PlatformSocketListen(int64_t socket, int32_t backlog);
    int64_t PlatformSocketAccept(int64_t socket, PlatformAddress** peer);
    /// how: 0 receiving, 1 sending, 2 both.
    int PlatformSocketShutdown(int64_t socket, int32_t how);

    /// Leaves the socket non-blocking. 0, or -1 with the connection's error
    /// (e.g. 23 refused) or 15 when the time ran out.
    int PlatformSocketConnectTimeout(int64_t socket, const PlatformAddress* record, int64_t timeoutMs);
    int64_t PlatformSocketRecvTimeout(int64_t socket, void* buffer, size_t size, uint32_t flags,
                                      int64_t timeoutMs);
    /// The full length, or -1 when the whole timeout passed before all was sent.
    int64_t PlatformSocketSendAllTimeout(int64_t socket, const void* data, size_t length, uint32_t flags,
                                         int64_t timeoutMs);
    int64_t PlatformSocketAcceptTimeout(int64_t socket, PlatformAddress** peer, int64_t timeoutMs);

#ifdef __cplusplus
}
#endif
