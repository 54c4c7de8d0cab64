/*
 * Translates the layer's flag bits, socket values and family kinds into what the system's socket
 * calls take, and builds heap-held address records. The functions share no state of their own; a
 * failed allocation or option read is left in the layer's last error.
 */
#include "infrastructure/platform/SocketsInternal.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/RecordErrno.h"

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

namespace Brix::Platform
{
int Descriptor(int64_t socket)
{
    return static_cast<int>(socket);
}

int IoFlags(uint32_t flags)
{
    // Without MSG_NOSIGNAL, a send to a stream whose peer has closed would raise SIGPIPE, which
    // ends the process by default, instead of failing with EPIPE.
    int result = MSG_NOSIGNAL;
    if (flags & PLATFORM_IO_OUT_OF_BAND)
        result |= MSG_OOB;
    if (flags & PLATFORM_IO_PEEK)
        result |= MSG_PEEK;
    return result;
}

bool TakePendingError(int64_t socket, int& pending)
{
    socklen_t length = sizeof(pending);
    if (getsockopt(Descriptor(socket), SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
    {
        PlatformSetLastErrno();
        return false;
    }
    // Reading SO_ERROR also clears it, so the caller has to keep this value.
    RecordErrno(pending);
    return true;
}

PlatformAddress* NewRecord(const void* bytes, uint32_t length, int32_t family, int32_t type, int32_t protocol)
{
    auto* record = static_cast<PlatformAddress*>(std::calloc(1, sizeof(PlatformAddress)));
    // malloc(0) may return null, which the check below would take for exhausted memory, so an
    // empty address gets one byte.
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

bool IsKind(const PlatformAddress* record, int32_t kind)
{
    if (PlatformAddressFamily(record) != kind)
        return false;
    // Kinds other than IPv4 and IPv6 are measured as Unix addresses, which need at least one path
    // byte.
    const size_t needed = kind == PLATFORM_ADDRESS_IPV4   ? sizeof(sockaddr_in)
                          : kind == PLATFORM_ADDRESS_IPV6 ? sizeof(sockaddr_in6)
                                                          : offsetof(sockaddr_un, sun_path) + 1;
    return record->length >= needed;
}

int TypeFromFlags(uint32_t flags)
{
    // The type sits in bits 8 and 9: 0x200 >> 8 is 2, giving SOCK_DGRAM.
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
}  // namespace Brix::Platform
