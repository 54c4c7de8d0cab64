/*
 * Builds, walks, reads and compares records that each carry one system socket address. Records are
 * made from raw bytes, the resolver, a local path or a live socket, all through NewRecord, and are
 * chained by their next pointers into lists that PlatformAddressFree releases as a whole. The
 * readers take the kind from the family inside the address bytes, not from the record's own family
 * field, which several makers leave at 0. PlatformAddressIPv4, PlatformAddressIPv6 and
 * PlatformAddressPath hand out pointers into the record, so their results last only as long as the
 * record does.
 */
#include "infrastructure/platform/Sockets.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/RecordErrno.h"
#include "infrastructure/platform/SocketsInternal.h"
#include "infrastructure/platform/Strings.h"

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
// The whole structure, 2 family bytes and 108 path bytes. Records made from a path have this
// length however short the path is, and PlatformAddressToText accepts no other length for a local
// address.
constexpr size_t kLocalAddressLength = sizeof(sockaddr_un);         // 110
// One of the 108 path bytes is kept back for the terminator.
constexpr size_t kMaximumPath = sizeof(sockaddr_un::sun_path) - 1;  // 107

// A null record, missing bytes or a length too short to hold a family all give AF_UNSPEC, so
// callers need no null check of their own before asking.
sa_family_t SystemFamily(const PlatformAddress* record)
{
    if (!record || !record->address || record->length < sizeof(sa_family_t))
        return AF_UNSPEC;
    sa_family_t family;
    // Copied out instead of read through a cast, so nothing is assumed about the alignment or type
    // of the bytes.
    std::memcpy(&family, record->address, sizeof(family));
    return family;
}
}  // namespace

extern "C"
{
    PlatformAddress* PlatformAddressFromBytes(const void* address, uint32_t length)
    {
        // Family, type and protocol stay 0, since the bytes alone are given; PlatformAddressFamily
        // still works because it looks into the bytes.
        return NewRecord(address, length, 0, 0, 0);
    }

    PlatformAddress* PlatformAddressResolve(const char* host, uint32_t port, uint32_t flags)
    {
        // The local path flag wins over all the others: host is then taken as a path and port is
        // not used.
        if (flags & PLATFORM_RESOLVE_LOCAL_PATH)
            return PlatformAddressForLocalPath(host);
        const std::string service = std::to_string(port);
        addrinfo hints = {};
        // Without flags the resolver gets a null pointer, not zeroed hints. The two differ: with
        // null hints getaddrinfo applies its own default flags.
        addrinfo* hintsPointer = nullptr;
        if (flags != 0)
        {
            // IPv6 is tested first, so flags with both family bits set (0x3) ask for AF_INET6
            // alone.
            hints.ai_family = (flags & PLATFORM_RESOLVE_IPV6)   ? AF_INET6
                              : (flags & PLATFORM_RESOLVE_IPV4) ? AF_INET
                                                                : AF_UNSPEC;
            if (flags & PLATFORM_RESOLVE_PASSIVE)
                hints.ai_flags |= AI_PASSIVE;
            // The host must then be address text; no name lookup takes place.
            if (flags & PLATFORM_RESOLVE_NUMERIC)
                hints.ai_flags |= AI_NUMERICHOST;
            // With neither type bit the type is 0, and the resolver may list one address several
            // times, once for each socket type.
            hints.ai_socktype = (flags & PLATFORM_RESOLVE_STREAM)     ? SOCK_STREAM
                                : (flags & PLATFORM_RESOLVE_DATAGRAM) ? SOCK_DGRAM
                                                                      : 0;
            hintsPointer = &hints;
        }
        addrinfo* results = nullptr;
        const int status = getaddrinfo(host, service.c_str(), hintsPointer, &results);
        if (status != 0)
        {
            // getaddrinfo returns its own set of codes, not errno values, so the status is
            // recorded under the resolver kind.
            PlatformSetLastError(PLATFORM_ERROR_KIND_RESOLVER, status);
            return nullptr;
        }
        PlatformAddress* head = nullptr;
        // Points at the link to fill next: first head, then the next field of the newest record.
        // This keeps the resolver's order and needs no special case for the first record.
        PlatformAddress** tail = &head;
        for (const addrinfo* entry = results; entry; entry = entry->ai_next)
        {
            PlatformAddress* record = NewRecord(entry->ai_addr, static_cast<uint32_t>(entry->ai_addrlen),
                                                entry->ai_family, entry->ai_socktype, entry->ai_protocol);
            if (!record)
            {
                // Never a partial list.
                PlatformAddressFree(head);
                // The resolver's list is separate from the records built so far, so both have to
                // be released on this way out.
                freeaddrinfo(results);
                PlatformSetLayerError(PLATFORM_E_OUT_OF_MEMORY);
                return nullptr;
            }
            *tail = record;
            tail = &record->next;
        }
        freeaddrinfo(results);
        // The resolver reported success but gave no entries; an error is set so that null comes
        // with a reason here too.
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
        // Zeroed first so the bytes after the path are 0; PlatformAddressCompare looks at the
        // whole path field, not just the text.
        sockaddr_un local = {};
        local.sun_family = AF_UNIX;
        SafeStrCopy(local.sun_path, kMaximumPath + 1, path);
        return NewRecord(&local, kLocalAddressLength, 0, 0, 0);
    }

    // The low two bits of flags choose how raw is read: 0x101 has kind bits 1, so raw is four IPv4
    // bytes. Unlike PlatformAddressFromBytes, this stores the family and type in the record as
    // well.
    PlatformAddress* PlatformAddressFromRaw(const void* raw, uint32_t port, uint32_t flags)
    {
        if (!raw)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        // A raw socket type is stored as 0; the others are stored as TypeFromFlags gives them.
        const int type = TypeFromFlags(flags) == SOCK_RAW ? 0 : TypeFromFlags(flags);
        switch (flags & 3)
        {
            case PLATFORM_ADDRESS_IPV4:
            {
                sockaddr_in address = {};
                address.sin_family = AF_INET;
                // Only the low 16 bits of port are kept, so 65616 becomes 80. The port is swapped
                // to network order here, while the address bytes are expected in that order
                // already.
                address.sin_port = htons(static_cast<uint16_t>(port));
                std::memcpy(&address.sin_addr, raw, 4);
                return NewRecord(&address, sizeof(address), AF_INET, type, 0);
            }
            case PLATFORM_ADDRESS_IPV6:
            {
                sockaddr_in6 address = {};
                address.sin6_family = AF_INET6;
                address.sin6_port = htons(static_cast<uint16_t>(port));
                // Reads 16 bytes from raw. Flow information and scope stay 0, so a link-local
                // address carries no interface.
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
            // Reached when both kind bits are 0.
            default:
                RecordErrno(EAFNOSUPPORT);
                return nullptr;
        }
    }

    PlatformAddress* PlatformSocketLocalAddress(int64_t socket)
    {
        // Room for any kind handled here; the local address is the largest at 110 bytes.
        unsigned char bytes[128] = {};
        socklen_t length = sizeof(bytes);
        if (getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(bytes), &length) != 0)
        {
            PlatformSetLastErrno();
            return nullptr;
        }
        // getsockname reports the address's real length even when it had to cut it, so the length
        // is limited to what the buffer holds. An IPv4 socket gives 16.
        return NewRecord(bytes, length < sizeof(bytes) ? length : sizeof(bytes), 0, 0, 0);
    }

    PlatformAddress* PlatformAddressNext(const PlatformAddress* record)
    {
        return record ? record->next : nullptr;
    }

    // Pass the head of a list: freeing from the middle leaves the earlier record pointing at freed
    // memory.
    void PlatformAddressFree(PlatformAddress* record)
    {
        while (record)
        {
            // Read before the record is freed, as the link is gone afterwards.
            PlatformAddress* next = record->next;
            std::free(record->address);
            std::free(record);
            record = next;
        }
    }

    // Copies this record and those after it, in order, into a list the caller must free. Records
    // before it are not included.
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
                // Drops the copies made so far, so the caller gets the complete list or null.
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

    // The returned four bytes stay in network order while the port is converted. On a wrong kind
    // the port is left unwritten.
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

    // Fills buffer with text and, for the two IP kinds, sets port; a local path leaves port
    // unwritten. A failure leaves an empty string whenever size is not 0.
    char* PlatformAddressToText(const PlatformAddress* record, char* buffer, size_t size, uint16_t* port)
    {
        if (size != 0)
            buffer[0] = '\0';
        const int32_t kind = PlatformAddressFamily(record);
        const char* text = nullptr;
        // The family alone does not prove the record fits the kind, so IsKind is asked too;
        // PlatformAddressIPv4 makes the same test and so cannot return null here.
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
            // Bounded by the field size, because a path that fills sun_path may have no
            // terminator.
            const size_t length = strnlen(path, kMaximumPath + 1);
            // Strictly less, to leave a byte for the terminator: a path of 10 characters needs a
            // size of 11. A size of 0 always ends in ENOSPC.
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
            // inet_ntop leaves its reason in errno, which has to be saved before another call can
            // change it.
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
            // Network order puts the highest byte first, so memcmp yields numeric order. Both
            // ports are filled in by these calls before the next statement uses them.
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
            // Zero-filled copies of equal size let records of different lengths be compared
            // without reading past either one. A full record supplies 110 - 2 = 108 path bytes;
            // one with no path bytes counts as all zeros.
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
        // Same family, but not a pair that can be compared, such as two null records.
        return -1;
    }
}  // extern "C"
