#include "infrastructure/platform/Sockets.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/SocketWaitSet.h"
#include "infrastructure/platform/Strings.h"
#include "infrastructure/platform/Threads.h"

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

namespace
{

constexpr size_t kLocalAddressLength = sizeof(sockaddr_un);         // 110
constexpr size_t kMaximumPath = sizeof(sockaddr_un::sun_path) - 1;  // 107

void RecordErrno(int number)
{
    PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, number);
}

int Descriptor(int64_t socket)
{
    return static_cast<int>(socket);
}

int IoFlags(uint32_t flags)
{
    int result = MSG_NOSIGNAL;
    if (flags & PLATFORM_IO_OUT_OF_BAND)
        result |= MSG_OOB;
    if (flags & PLATFORM_IO_PEEK)
        result |= MSG_PEEK;
    return result;
}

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

// The socket's pending error, taken off the socket and recorded as the last
// error (0 for none); false when it cannot be read.
bool TakePendingError(int64_t socket, int& pending)
{
    socklen_t length = sizeof(pending);
    if (getsockopt(Descriptor(socket), SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
    {
        PlatformSetLastErrno();
        return false;
    }
    RecordErrno(pending);
    return true;
}

PlatformAddress* NewRecord(const void* bytes, uint32_t length, int32_t family, int32_t type, int32_t protocol)
{
    auto* record = static_cast<PlatformAddress*>(std::calloc(1, sizeof(PlatformAddress)));
    void* copy = std::malloc(length ? length : 1);
    if (!record || !copy)
    {
        std::free(record);
        std::free(copy);
        RecordErrno(ENOMEM);
        return nullptr;
    }
    if (length)
        std::memcpy(copy, bytes, length);
    record->address = copy;
    record->length = length;
    record->family = family;
    record->socketType = type;
    record->protocol = protocol;
    record->next = nullptr;
    return record;
}

sa_family_t SystemFamily(const PlatformAddress* record)
{
    if (!record || !record->address || record->length < sizeof(sa_family_t))
        return AF_UNSPEC;
    sa_family_t family;
    std::memcpy(&family, record->address, sizeof(family));
    return family;
}

bool IsKind(const PlatformAddress* record, int32_t kind)
{
    if (PlatformAddressFamily(record) != kind)
        return false;
    const size_t needed = kind == PLATFORM_ADDRESS_IPV4   ? sizeof(sockaddr_in)
                          : kind == PLATFORM_ADDRESS_IPV6 ? sizeof(sockaddr_in6)
                                                          : offsetof(sockaddr_un, sun_path) + 1;
    return record->length >= needed;
}

int TypeFromFlags(uint32_t flags)
{
    switch ((flags >> 8) & 3)
    {
        case 1:
            return SOCK_STREAM;
        case 2:
            return SOCK_DGRAM;
        case 3:
            return SOCK_RAW;
        default:
            return 0;
    }
}

int SetNonBlocking(int descriptor, bool on)
{
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && fcntl(descriptor, F_SETFL, wanted) != 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    return 0;
}

int SetMembership(int descriptor, bool join, const void* value, size_t size)
{
    if (size != sizeof(PlatformMulticastRequest))
    {
        PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
        return -1;
    }
    PlatformMulticastRequest request;
    std::memcpy(&request, value, sizeof(request));
    int result = -1;
    if (IsKind(request.group, PLATFORM_ADDRESS_IPV4))
    {
        ip_mreq membership = {};
        membership.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(request.group->address)->sin_addr;
        membership.imr_interface.s_addr = request.interfaceValue;
        result = setsockopt(descriptor, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP,
                            &membership, sizeof(membership));
    }
    else if (IsKind(request.group, PLATFORM_ADDRESS_IPV6))
    {
        ipv6_mreq membership = {};
        membership.ipv6mr_multiaddr =
            reinterpret_cast<const sockaddr_in6*>(request.group->address)->sin6_addr;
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

// Waits until the socket is ready for the kind, sharing the deadline across
// the waits of one operation. False on time-out or failure.
// Waits until the set, holding only the socket for the kind, signals; false
// on time-out or failure.
bool WaitSignalled(SocketWaitSet* set, int64_t socket, int32_t kind, int64_t timeoutMs,
                   SocketWaitDeadline* deadline)
{
    SocketWaitSetClear(set);
    SocketWaitSetAdd(set, kind, socket);
    return SocketWaitSetWait(set, timeoutMs, deadline) > 0;
}

bool WaitFor(SocketWaitSet* set, int64_t socket, int32_t kind, int64_t timeoutMs,
             SocketWaitDeadline* deadline)
{
    return WaitSignalled(set, socket, kind, timeoutMs, deadline) &&
           SocketWaitSetIsReady(set, kind, socket) != 0;
}

bool CheckSocket(int64_t socket)
{
    if (socket == -1)
    {
        PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
        return false;
    }
    return true;
}

// Connects or binds (`call`) the socket to the address of a record.
int CallWithAddress(int (*call)(int, const sockaddr*, socklen_t), int64_t socket,
                    const PlatformAddress* record)
{
    if (!record)
    {
        PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
        return -1;
    }
    return ZeroOrLastErrno(
        call(Descriptor(socket), static_cast<const sockaddr*>(record->address), record->length));
}

struct WaitSetHolder
{
    SocketWaitSet* set = SocketWaitSetCreate();
    ~WaitSetHolder() { SocketWaitSetFree(set); }
};

}  // namespace

extern "C"
{
    PlatformAddress* PlatformAddressFromBytes(const void* address, uint32_t length)
    {
        return NewRecord(address, length, 0, 0, 0);
    }

    PlatformAddress* PlatformAddressResolve(const char* host, uint32_t port, uint32_t flags)
    {
        if (flags & PLATFORM_RESOLVE_LOCAL_PATH)
            return PlatformAddressForLocalPath(host);
        const std::string service = std::to_string(port);
        addrinfo hints = {};
        addrinfo* hintsPointer = nullptr;
        if (flags != 0)
        {
            hints.ai_family = (flags & PLATFORM_RESOLVE_IPV6)   ? AF_INET6
                              : (flags & PLATFORM_RESOLVE_IPV4) ? AF_INET
                                                                : AF_UNSPEC;
            if (flags & PLATFORM_RESOLVE_PASSIVE)
                hints.ai_flags |= AI_PASSIVE;
            if (flags & PLATFORM_RESOLVE_NUMERIC)
                hints.ai_flags |= AI_NUMERICHOST;
            hints.ai_socktype = (flags & PLATFORM_RESOLVE_STREAM)     ? SOCK_STREAM
                                : (flags & PLATFORM_RESOLVE_DATAGRAM) ? SOCK_DGRAM
                                                                      : 0;
            hintsPointer = &hints;
        }
        addrinfo* results = nullptr;
        const int status = getaddrinfo(host, service.c_str(), hintsPointer, &results);
        if (status != 0)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_RESOLVER, status);
            return nullptr;
        }
        PlatformAddress* head = nullptr;
        PlatformAddress** tail = &head;
        for (const addrinfo* entry = results; entry; entry = entry->ai_next)
        {
            PlatformAddress* record = NewRecord(entry->ai_addr, static_cast<uint32_t>(entry->ai_addrlen),
                                                entry->ai_family, entry->ai_socktype, entry->ai_protocol);
            if (!record)
            {
                // Never a partial list.
                PlatformAddressFree(head);
                freeaddrinfo(results);
                PlatformSetLayerError(PLATFORM_E_OUT_OF_MEMORY);
                return nullptr;
            }
            *tail = record;
            tail = &record->next;
        }
        freeaddrinfo(results);
        if (!head)
            PlatformSetLayerError(PLATFORM_E_FAILURE);
        return head;
    }

    PlatformAddress* PlatformAddressForLocalPath(const char* path)
    {
        if (!path)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        sockaddr_un local = {};
        local.sun_family = AF_UNIX;
        SafeStrCopy(local.sun_path, kMaximumPath + 1, path);
        return NewRecord(&local, kLocalAddressLength, 0, 0, 0);
    }

    PlatformAddress* PlatformAddressFromRaw(const void* raw, uint32_t port, uint32_t flags)
    {
        if (!raw)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        const int type = TypeFromFlags(flags) == SOCK_RAW ? 0 : TypeFromFlags(flags);
        switch (flags & 3)
        {
            case PLATFORM_ADDRESS_IPV4:
            {
                sockaddr_in address = {};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<uint16_t>(port));
                std::memcpy(&address.sin_addr, raw, 4);
                return NewRecord(&address, sizeof(address), AF_INET, type, 0);
            }
            case PLATFORM_ADDRESS_IPV6:
            {
                sockaddr_in6 address = {};
                address.sin6_family = AF_INET6;
                address.sin6_port = htons(static_cast<uint16_t>(port));
                std::memcpy(&address.sin6_addr, raw, 16);
                return NewRecord(&address, sizeof(address), AF_INET6, type, 0);
            }
            case PLATFORM_ADDRESS_LOCAL:
            {
                sockaddr_un address = {};
                address.sun_family = AF_UNIX;
                SafeStrCopy(address.sun_path, kMaximumPath + 1, static_cast<const char*>(raw));
                return NewRecord(&address, kLocalAddressLength, AF_UNIX, type, 0);
            }
            default:
                RecordErrno(EAFNOSUPPORT);
                return nullptr;
        }
    }

    PlatformAddress* PlatformSocketLocalAddress(int64_t socket)
    {
        unsigned char bytes[128] = {};
        socklen_t length = sizeof(bytes);
        if (getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(bytes), &length) != 0)
        {
            PlatformSetLastErrno();
            return nullptr;
        }
        return NewRecord(bytes, length < sizeof(bytes) ? length : sizeof(bytes), 0, 0, 0);
    }

    PlatformAddress* PlatformAddressNext(const PlatformAddress* record)
    {
        return record ? record->next : nullptr;
    }

    void PlatformAddressFree(PlatformAddress* record)
    {
        while (record)
        {
            PlatformAddress* next = record->next;
            std::free(record->address);
            std::free(record);
            record = next;
        }
    }

    PlatformAddress* PlatformAddressCopy(const PlatformAddress* record)
    {
        if (!record)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        PlatformAddress* head = nullptr;
        PlatformAddress** tail = &head;
        for (; record; record = record->next)
        {
            PlatformAddress* copy = NewRecord(record->address, record->length, record->family,
                                              record->socketType, record->protocol);
            if (!copy)
            {
                PlatformAddressFree(head);
                return nullptr;
            }
            *tail = copy;
            tail = &copy->next;
        }
        return head;
    }

    int32_t PlatformAddressFamily(const PlatformAddress* record)
    {
        switch (SystemFamily(record))
        {
            case AF_INET:
                return PLATFORM_ADDRESS_IPV4;
            case AF_INET6:
                return PLATFORM_ADDRESS_IPV6;
            case AF_UNIX:
                return PLATFORM_ADDRESS_LOCAL;
            default:
                return -1;
        }
    }

    const uint8_t* PlatformAddressIPv4(const PlatformAddress* record, uint16_t* port)
    {
        if (!IsKind(record, PLATFORM_ADDRESS_IPV4))
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        const auto* address = static_cast<const sockaddr_in*>(record->address);
        if (port)
            *port = ntohs(address->sin_port);
        return reinterpret_cast<const uint8_t*>(&address->sin_addr);
    }

    const uint8_t* PlatformAddressIPv6(const PlatformAddress* record, uint16_t* port)
    {
        if (!IsKind(record, PLATFORM_ADDRESS_IPV6))
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        const auto* address = static_cast<const sockaddr_in6*>(record->address);
        if (port)
            *port = ntohs(address->sin6_port);
        return reinterpret_cast<const uint8_t*>(&address->sin6_addr);
    }

    const char* PlatformAddressPath(const PlatformAddress* record)
    {
        if (!IsKind(record, PLATFORM_ADDRESS_LOCAL))
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        return static_cast<const sockaddr_un*>(record->address)->sun_path;
    }

    char* PlatformAddressToText(const PlatformAddress* record, char* buffer, size_t size, uint16_t* port)
    {
        if (size != 0)
            buffer[0] = '\0';
        const int32_t kind = PlatformAddressFamily(record);
        const char* text = nullptr;
        if (kind == PLATFORM_ADDRESS_IPV4 && IsKind(record, kind))
        {
            const uint8_t* bytes = PlatformAddressIPv4(record, port);
            text = inet_ntop(AF_INET, bytes, buffer, static_cast<socklen_t>(size));
        }
        else if (kind == PLATFORM_ADDRESS_IPV6 && IsKind(record, kind))
        {
            const uint8_t* bytes = PlatformAddressIPv6(record, port);
            text = inet_ntop(AF_INET6, bytes, buffer, static_cast<socklen_t>(size));
        }
        else if (kind == PLATFORM_ADDRESS_LOCAL && record->length == kLocalAddressLength)
        {
            const char* path = static_cast<const sockaddr_un*>(record->address)->sun_path;
            const size_t length = strnlen(path, kMaximumPath + 1);
            if (length < size)
            {
                std::memcpy(buffer, path, length);
                buffer[length] = '\0';
                text = buffer;
            }
            else
            {
                RecordErrno(ENOSPC);
            }
        }
        else
        {
            RecordErrno(EAFNOSUPPORT);
        }
        if (!text)
        {
            if (kind == PLATFORM_ADDRESS_IPV4 || kind == PLATFORM_ADDRESS_IPV6)
                PlatformSetLastErrno();
            if (size != 0)
                buffer[0] = '\0';
            return nullptr;
        }
        return buffer;
    }

    int PlatformAddressCompare(const PlatformAddress* a, const PlatformAddress* b)
    {
        const int familyA = SystemFamily(a);
        const int familyB = SystemFamily(b);
        if (familyA != familyB)
            return familyA - familyB;
        if (familyA == AF_INET && IsKind(a, PLATFORM_ADDRESS_IPV4) && IsKind(b, PLATFORM_ADDRESS_IPV4))
        {
            uint16_t portA = 0, portB = 0;
            const int order = std::memcmp(PlatformAddressIPv4(a, &portA), PlatformAddressIPv4(b, &portB), 4);
            return order != 0 ? order : portA - portB;
        }
        if (familyA == AF_INET6 && IsKind(a, PLATFORM_ADDRESS_IPV6) && IsKind(b, PLATFORM_ADDRESS_IPV6))
        {
            uint16_t portA = 0, portB = 0;
            const int order = std::memcmp(PlatformAddressIPv6(a, &portA), PlatformAddressIPv6(b, &portB), 16);
            return order != 0 ? order : portA - portB;
        }
        if (familyA == AF_UNIX)
        {
            char pathA[sizeof(sockaddr_un::sun_path)] = {};
            char pathB[sizeof(sockaddr_un::sun_path)] = {};
            const size_t offset = offsetof(sockaddr_un, sun_path);
            if (a->length > offset)
                std::memcpy(pathA, static_cast<const char*>(a->address) + offset,
                            std::min<size_t>(a->length - offset, sizeof(pathA)));
            if (b->length > offset)
                std::memcpy(pathB, static_cast<const char*>(b->address) + offset,
                            std::min<size_t>(b->length - offset, sizeof(pathB)));
            return std::memcmp(pathA, pathB, sizeof(pathA));
        }
        return -1;
    }

    int64_t PlatformSocketCreate(int32_t family, int32_t type, int32_t protocol)
    {
        const int descriptor = socket(family, type | SOCK_CLOEXEC, protocol);
        if (descriptor < 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        if (family == AF_INET6 && PlatformSocketSetIntOption(descriptor, PLATFORM_OPTION_IPV6_ONLY, 1) != 0 &&
            PlatformGetLastError() != PLATFORM_E_INVALID_ARGUMENT)
        {
            close(descriptor);
            return -1;
        }
        return descriptor;
    }

    int64_t PlatformSocketOpen(uint32_t flags)
    {
        static const int kFamilies[] = {AF_UNSPEC, AF_INET, AF_INET6, AF_UNIX};
        const uint32_t family = flags & 3;
        if (family == 0)
        {
            // A socket needs a family.
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return -1;
        }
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
        return PlatformSocketCreate(record->family, record->socketType, record->protocol);
    }

    int PlatformSocketSetOption(int64_t socket, int32_t option, const void* value, size_t size)
    {
        if (option <= 0 || option == 4 || option == 5 || option > PLATFORM_OPTION_SEND_BUFFER)
            return -1;
        if (!value)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return -1;
        }
        const int descriptor = Descriptor(socket);
        if (option == PLATFORM_OPTION_JOIN_GROUP || option == PLATFORM_OPTION_LEAVE_GROUP)
            return SetMembership(descriptor, option == PLATFORM_OPTION_JOIN_GROUP, value, size);
        int32_t number = 0;
        if (size >= sizeof(number))
            std::memcpy(&number, value, sizeof(number));
        if (option == PLATFORM_OPTION_NON_BLOCKING)
        {
            if (socket == -1)
            {
                RecordErrno(EBADF);
                return -1;
            }
            return SetNonBlocking(descriptor, number != 0);
        }
        if (option == PLATFORM_OPTION_IGNORED)
            return 0;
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
        return TakePendingError(socket, pending) ? 0 : -1;
    }

    int PlatformSocketClose(int64_t socket)
    {
        return ZeroOrLastErrno(close(Descriptor(socket)));
    }

    int64_t PlatformSocketRecv(int64_t socket, void* buffer, size_t size, uint32_t flags)
    {
        const ssize_t count = recv(Descriptor(socket), buffer, size, IoFlags(flags));
        if (count < 0)
            PlatformSetLastErrno();
        return count;
    }

    int64_t PlatformSocketSend(int64_t socket, const void* data, size_t length, uint32_t flags)
    {
        const ssize_t count = send(Descriptor(socket), data, length, IoFlags(flags));
        if (count < 0)
            PlatformSetLastErrno();
        return count;
    }

    int64_t PlatformSocketRecvFrom(int64_t socket, void* buffer, size_t size, uint32_t flags,
                                   PlatformAddress** source)
    {
        sockaddr_in6 from = {};
        socklen_t length = sizeof(from);
        const ssize_t count =
            recvfrom(Descriptor(socket), buffer, size, IoFlags(flags),
                     source ? reinterpret_cast<sockaddr*>(&from) : nullptr, source ? &length : nullptr);
        if (count < 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        if (source)
        {
            *source = NewRecord(&from, length < sizeof(from) ? length : sizeof(from), 0, 0, 0);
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

    int64_t PlatformSocketAccept(int64_t socket, PlatformAddress** peer)
    {
        unsigned char bytes[1024] = {};
        socklen_t length = sizeof(bytes);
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
                close(accepted);
                return -1;
            }
        }
        return accepted;
    }

    int PlatformSocketShutdown(int64_t socket, int32_t how)
    {
        static const int kHow[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
        if (how < 0 || how > 2)
        {
            RecordErrno(EINVAL);
            return -1;
        }
        return ZeroOrLastErrno(shutdown(Descriptor(socket), kHow[how]));
    }

    int PlatformSocketConnectTimeout(int64_t socket, const PlatformAddress* record, int64_t timeoutMs)
    {
        if (!CheckSocket(socket))
            return -1;
        if (PlatformSocketSetIntOption(socket, PLATFORM_OPTION_NON_BLOCKING, 1) != 0)
            return -1;
        if (PlatformSocketConnect(socket, record) == 0)
            return 0;
        if (PlatformGetLastError() != PLATFORM_E_WOULD_BLOCK)
            return -1;
        WaitSetHolder holder;
        if (!holder.set)
            return -1;
        for (;;)
        {
            SocketWaitSetClear(holder.set);
            SocketWaitSetAdd(holder.set, SOCKET_WAIT_WRITABLE, socket);
            SocketWaitSetAdd(holder.set, SOCKET_WAIT_URGENT, socket);
            if (SocketWaitSetWait(holder.set, timeoutMs, nullptr) <= 0)
                return -1;
            int pending = 0;
            if (!TakePendingError(socket, pending))
                return -1;
            const bool writable = SocketWaitSetIsReady(holder.set, SOCKET_WAIT_WRITABLE, socket) != 0;
            if (writable)
                return pending == 0 ? 0 : -1;
            if (pending == 0 || pending != EINPROGRESS)
            {
                if (pending == 0)
                    PlatformSetLayerError(PLATFORM_E_FAILURE);
                return -1;
            }
        }
    }

    int64_t PlatformSocketRecvTimeout(int64_t socket, void* buffer, size_t size, uint32_t flags,
                                      int64_t timeoutMs)
    {
        if (!CheckSocket(socket))
            return -1;
        WaitSetHolder holder;
        if (!holder.set)
            return -1;
        SocketWaitDeadline deadline = {0, 0};
        for (;;)
        {
            if (!WaitSignalled(holder.set, socket, SOCKET_WAIT_READABLE, timeoutMs, &deadline))
                return -1;
            // Never block here, also on a blocking socket: the wait already did.
            const ssize_t count = recv(Descriptor(socket), buffer, size, IoFlags(flags) | MSG_DONTWAIT);
            if (count >= 0)
                return count;
            PlatformSetLastErrno();
            if (PlatformGetLastError() != PLATFORM_E_WOULD_BLOCK)
                return -1;
        }
    }

    int64_t PlatformSocketSendAllTimeout(int64_t socket, const void* data, size_t length, uint32_t flags,
                                         int64_t timeoutMs)
    {
        if (!CheckSocket(socket))
            return -1;
        WaitSetHolder holder;
        if (!holder.set)
            return -1;
        SocketWaitDeadline deadline = {0, 0};
        const char* next = static_cast<const char*>(data);
        size_t remaining = length;
        while (remaining > 0)
        {
            if (!WaitFor(holder.set, socket, SOCKET_WAIT_WRITABLE, timeoutMs, &deadline))
                return -1;
            // A blocking send of more than the free room would outlast the timeout.
            const ssize_t count = send(Descriptor(socket), next, remaining, IoFlags(flags) | MSG_DONTWAIT);
            if (count < 0)
            {
                PlatformSetLastErrno();
                if (PlatformGetLastError() == PLATFORM_E_WOULD_BLOCK)
                    continue;
                return -1;
            }
            next += count;
            remaining -= static_cast<size_t>(count);
        }
        return static_cast<int64_t>(length);
    }

    int64_t PlatformSocketAcceptTimeout(int64_t socket, PlatformAddress** peer, int64_t timeoutMs)
    {
        if (!CheckSocket(socket))
            return -1;
        WaitSetHolder holder;
        if (!holder.set)
            return -1;
        SocketWaitDeadline deadline = {0, 0};
        for (;;)
        {
            if (!WaitSignalled(holder.set, socket, SOCKET_WAIT_READABLE, timeoutMs, &deadline))
                return -1;
            const int64_t accepted = PlatformSocketAccept(socket, peer);
            if (accepted != -1)
                return accepted;
            if (PlatformGetLastError() != PLATFORM_E_WOULD_BLOCK)
                return -1;
        }
    }

}  // extern "C"
