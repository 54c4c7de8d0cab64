/*
 * Wraps the system's socket calls behind 64-bit socket values, address records and the layer's own
 * flags and option numbers. The public calls turn the value into a descriptor, make the system
 * call and save errno straight after a failure, before anything else can change it.
 * PlatformSocketOpen and PlatformSocketCreateFor both end in PlatformSocketCreate, and integer
 * options go through PlatformSocketSetOption, which maps them to a level and name. Address records
 * returned through an out parameter belong to the caller, who releases them with
 * PlatformAddressFree.
 */
#include "infrastructure/platform/Sockets.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/RecordErrno.h"
#include "infrastructure/platform/SocketsInternal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Brix::Platform;

namespace
{
// The result of a system call that returns 0 on success: 0, or -1 with the
// call's errno recorded.
int ZeroOrLastErrno(int result)
{
    if (result != 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    return 0;
}

int SetNonBlocking(int descriptor, bool on)
{
    // F_SETFL replaces all the status flags, so the present ones are read first and only
    // O_NONBLOCK is changed.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    // The second call is skipped when the descriptor is already in the wanted mode.
    if (wanted != flags && fcntl(descriptor, F_SETFL, wanted) != 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    return 0;
}

// Joins or leaves a multicast group. The request holds a pointer to the group's record, so that
// record must stay alive during the call; its kind decides between the IPv4 and IPv6 options.
int SetMembership(int descriptor, bool join, const void* value, size_t size)
{
    if (size != sizeof(PlatformMulticastRequest))
    {
        PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
        return -1;
    }
    PlatformMulticastRequest request;
    // Copied into a local because value is an untyped pointer that may not be aligned for the
    // structure.
    std::memcpy(&request, value, sizeof(request));
    int result = -1;
    if (IsKind(request.group, PLATFORM_ADDRESS_IPV4))
    {
        ip_mreq membership = {};
        membership.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(request.group->address)->sin_addr;
        // Used unswapped, as it is already in network order; 0 lets the system choose the
        // interface.
        membership.imr_interface.s_addr = request.interfaceValue;
        result = setsockopt(descriptor, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP,
                            &membership, sizeof(membership));
    }
    else if (IsKind(request.group, PLATFORM_ADDRESS_IPV6))
    {
        ipv6_mreq membership = {};
        membership.ipv6mr_multiaddr =
            reinterpret_cast<const sockaddr_in6*>(request.group->address)->sin6_addr;
        // Here the same field is an interface index, not an address; 0 again leaves the choice to
        // the system.
        membership.ipv6mr_interface = request.interfaceValue;
        result = setsockopt(descriptor, IPPROTO_IPV6, join ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP,
                            &membership, sizeof(membership));
    }
    else
    {
        PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
        return -1;
    }
    if (result != 0)
        PlatformSetLastErrno();
    return result == 0 ? 0 : -1;
}

// Connects or binds (`call`) the socket to the address of a record.
int CallWithAddress(int (*call)(int, const sockaddr*, socklen_t), int64_t socket,
                    const PlatformAddress* record)
{
    // Checked first because the address and length are read from the record below. One helper
    // serves both calls since connect and bind have the same signature.
    if (!record)
    {
        PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
        return -1;
    }
    return ZeroOrLastErrno(
        call(Descriptor(socket), static_cast<const sockaddr*>(record->address), record->length));
}
}  // namespace

extern "C"
{
    int64_t PlatformSocketCreate(int32_t family, int32_t type, int32_t protocol)
    {
        // Setting close-on-exec in the same call leaves no moment in which another thread's fork
        // and exec could inherit the descriptor.
        const int descriptor = socket(family, type | SOCK_CLOEXEC, protocol);
        if (descriptor < 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        // IPv6-only lets an IPv4 socket use the same port beside this one. A failure recorded as
        // PLATFORM_E_INVALID_ARGUMENT is tolerated and the socket is kept; any other undoes the
        // creation. The last error is looked at only after the option failed, when it belongs to
        // that call.
        if (family == AF_INET6 && PlatformSocketSetIntOption(descriptor, PLATFORM_OPTION_IPV6_ONLY, 1) != 0 &&
            PlatformGetLastError() != PLATFORM_E_INVALID_ARGUMENT)
        {
            // The caller gets -1 and never learns the descriptor, so it must be closed here.
            close(descriptor);
            return -1;
        }
        return descriptor;
    }

    int64_t PlatformSocketOpen(uint32_t flags)
    {
        // Indexed by the two family bits: flags 0x102 have family bits 2, which select AF_INET6,
        // and the stream bit for the type.
        static const int kFamilies[] = {AF_UNSPEC, AF_INET, AF_INET6, AF_UNIX};
        const uint32_t family = flags & 3;
        if (family == 0)
        {
            // A socket needs a family.
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return -1;
        }
        // 1 is the protocol number of ICMP; 0 takes the default protocol of the family and type.
        const int protocol = (flags & PLATFORM_SOCKET_ICMP) ? 1 : 0;
        return PlatformSocketCreate(kFamilies[family], TypeFromFlags(flags), protocol);
    }

    int64_t PlatformSocketCreateFor(const PlatformAddress* record)
    {
        if (!record)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return -1;
        }
        // Uses the record's fields, not its address bytes. Resolver results have them filled in,
        // while records from PlatformAddressFromBytes or PlatformAddressForLocalPath hold 0 in all
        // three.
        return PlatformSocketCreate(record->family, record->socketType, record->protocol);
    }

    // Group membership, non-blocking mode and the ignored option are dealt with first; the rest
    // become one setsockopt call with a 32-bit integer.
    int PlatformSocketSetOption(int64_t socket, int32_t option, const void* value, size_t size)
    {
        // 4 and 5 are gaps in the numbering and are refused like numbers outside the range.
        if (option <= 0 || option == 4 || option == 5 || option > PLATFORM_OPTION_SEND_BUFFER)
            return -1;
        if (!value)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return -1;
        }
        const int descriptor = Descriptor(socket);
        // Handled before the integer is read, because the value of these two is a structure.
        if (option == PLATFORM_OPTION_JOIN_GROUP || option == PLATFORM_OPTION_LEAVE_GROUP)
            return SetMembership(descriptor, option == PLATFORM_OPTION_JOIN_GROUP, value, size);
        // Values longer than 4 bytes use their first 4; shorter ones leave the number at 0.
        int32_t number = 0;
        if (size >= sizeof(number))
            std::memcpy(&number, value, sizeof(number));
        // Non-blocking mode is a file status flag, not a socket option, so it goes through fcntl.
        if (option == PLATFORM_OPTION_NON_BLOCKING)
        {
            if (socket == -1)
            {
                RecordErrno(EBADF);
                return -1;
            }
            return SetNonBlocking(descriptor, number != 0);
        }
        // Reported as done without touching the socket, though a null value has been refused by
        // now.
        if (option == PLATFORM_OPTION_IGNORED)
            return 0;
        // The default level; reuse-address and the two buffer sizes keep it and set only the name.
        int level = SOL_SOCKET;
        int name = 0;
        switch (option)
        {
            case PLATFORM_OPTION_REUSE_ADDRESS:
                name = SO_REUSEADDR;
                break;
            case PLATFORM_OPTION_IPV6_ONLY:
                level = IPPROTO_IPV6;
                name = IPV6_V6ONLY;
                break;
            // The four bytes are passed on unchanged as the interface's IPv4 address, so they must
            // be in network order.
            case PLATFORM_OPTION_IPV4_MULTICAST_INTERFACE:
                level = IPPROTO_IP;
                name = IP_MULTICAST_IF;
                break;
            case PLATFORM_OPTION_IPV4_MULTICAST_TTL:
                level = IPPROTO_IP;
                name = IP_MULTICAST_TTL;
                break;
            case PLATFORM_OPTION_IPV4_MULTICAST_LOOP:
                level = IPPROTO_IP;
                name = IP_MULTICAST_LOOP;
                break;
            // Unlike its IPv4 counterpart, this takes an interface index.
            case PLATFORM_OPTION_IPV6_MULTICAST_INTERFACE:
                level = IPPROTO_IPV6;
                name = IPV6_MULTICAST_IF;
                break;
            case PLATFORM_OPTION_IPV6_MULTICAST_HOPS:
                level = IPPROTO_IPV6;
                name = IPV6_MULTICAST_HOPS;
                break;
            case PLATFORM_OPTION_IPV6_MULTICAST_LOOP:
                level = IPPROTO_IPV6;
                name = IPV6_MULTICAST_LOOP;
                break;
            case PLATFORM_OPTION_NO_DELAY:
                level = IPPROTO_TCP;
                name = TCP_NODELAY;
                break;
            case PLATFORM_OPTION_RECEIVE_BUFFER:
                name = SO_RCVBUF;
                break;
            case PLATFORM_OPTION_SEND_BUFFER:
                name = SO_SNDBUF;
                break;
            default:
                return -1;
        }
        return ZeroOrLastErrno(setsockopt(descriptor, level, name, &number, sizeof(number)));
    }

    int PlatformSocketSetIntOption(int64_t socket, int32_t option, int32_t value)
    {
        return PlatformSocketSetOption(socket, option, &value, sizeof(value));
    }

    int PlatformSocketGetError(int64_t socket)
    {
        int pending = 0;
        // The result only says whether the query worked; the pending error itself is not returned,
        // so the local is dropped.
        return TakePendingError(socket, pending) ? 0 : -1;
    }

    int PlatformSocketClose(int64_t socket)
    {
        // The system may give the number to a new socket right away, so a value must not be used
        // again after a successful close.
        return ZeroOrLastErrno(close(Descriptor(socket)));
    }

    int64_t PlatformSocketRecv(int64_t socket, void* buffer, size_t size, uint32_t flags)
    {
        // Can return fewer bytes than asked for; on a stream socket, 0 for a non-empty buffer
        // means the peer has finished sending.
        const ssize_t count = recv(Descriptor(socket), buffer, size, IoFlags(flags));
        if (count < 0)
            PlatformSetLastErrno();
        return count;
    }

    int64_t PlatformSocketSend(int64_t socket, const void* data, size_t length, uint32_t flags)
    {
        // May accept only part of the data, so the count has to be compared with length and the
        // rest sent again.
        const ssize_t count = send(Descriptor(socket), data, length, IoFlags(flags));
        if (count < 0)
            PlatformSetLastErrno();
        return count;
    }

    int64_t PlatformSocketRecvFrom(int64_t socket, void* buffer, size_t size, uint32_t flags,
                                   PlatformAddress** source)
    {
        // 28 bytes, enough for an IPv6 address and for the 16 of an IPv4 one.
        sockaddr_in6 from = {};
        socklen_t length = sizeof(from);
        const ssize_t count =
            recvfrom(Descriptor(socket), buffer, size, IoFlags(flags),
                     source ? reinterpret_cast<sockaddr*>(&from) : nullptr, source ? &length : nullptr);
        // source is not written on this path, so it must not be read after a failed receive.
        if (count < 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        // The system may report a length greater than the space it was given, so the record's
        // length is limited to the bytes present.
        if (source)
        {
            *source = NewRecord(&from, length < sizeof(from) ? length : sizeof(from), 0, 0, 0);
            // Without its source record the call counts as failed, although the data is already in
            // buffer.
            if (!*source)
                return -1;
        }
        return count;
    }

    int64_t PlatformSocketSendTo(int64_t socket, const void* data, size_t length, uint32_t flags,
                                 const PlatformAddress* destination)
    {
        if (!destination)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return -1;
        }
        const ssize_t count = sendto(Descriptor(socket), data, length, IoFlags(flags),
                                     static_cast<const sockaddr*>(destination->address), destination->length);
        if (count < 0)
            PlatformSetLastErrno();
        return count;
    }

    int PlatformSocketConnect(int64_t socket, const PlatformAddress* record)
    {
        return CallWithAddress(connect, socket, record);
    }

    int PlatformSocketBind(int64_t socket, const PlatformAddress* record)
    {
        return CallWithAddress(bind, socket, record);
    }

    int PlatformSocketListen(int64_t socket, int32_t backlog)
    {
        return ZeroOrLastErrno(listen(Descriptor(socket), backlog));
    }

    // With a null peer the connection is accepted without asking for its address, and no record is
    // made.
    int64_t PlatformSocketAccept(int64_t socket, PlatformAddress** peer)
    {
        unsigned char bytes[1024] = {};
        socklen_t length = sizeof(bytes);
        // The new descriptor does not inherit close-on-exec from the listening one, so it is asked
        // for again. Linux does not pass on non-blocking mode either: the accepted socket starts
        // out blocking.
        const int accepted = accept4(Descriptor(socket), peer ? reinterpret_cast<sockaddr*>(bytes) : nullptr,
                                     peer ? &length : nullptr, SOCK_CLOEXEC);
        if (accepted < 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        if (peer)
        {
            *peer = NewRecord(bytes, length < sizeof(bytes) ? length : sizeof(bytes), 0, 0, 0);
            if (!*peer)
            {
                // The connection is given up, since its descriptor would otherwise stay open with
                // nobody holding it.
                close(accepted);
                return -1;
            }
        }
        return accepted;
    }

    int PlatformSocketShutdown(int64_t socket, int32_t how)
    {
        static const int kHow[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
        // Tested before how is used as an index. A value of 1 picks SHUT_WR: the peer sees the end
        // of the stream while this side can still receive. The descriptor stays open and still
        // needs PlatformSocketClose.
        if (how < 0 || how > 2)
        {
            RecordErrno(EINVAL);
            return -1;
        }
        return ZeroOrLastErrno(shutdown(Descriptor(socket), kHow[how]));
    }
}  // extern "C"
