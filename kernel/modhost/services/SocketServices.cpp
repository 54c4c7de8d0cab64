/*
 * Gives a module sockets, addresses and wait sets by unpacking the words of a call and passing
 * them to the platform layer. Sockets travel as signed words, addresses and wait sets as opaque
 * pointers. Checked, StoreSocket and StoreMade turn a result of -1 or a null object into 5000,
 * while arguments the bodies reject themselves give 7010. A module gets an object from one
 * service, uses it in others and gives it back with CloseSocket, FreeAddress or FreeWaitSet. No
 * state is kept here between calls.
 */
#include <cstring>

#include "infrastructure/platform/Charset.h"
#include "infrastructure/platform/SocketWaitSet.h"
#include "infrastructure/platform/Sockets.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace HostStatus;

// A word with all bits set reads as this value through Int64.
constexpr std::int64_t kNoSocket = -1;
constexpr std::uint32_t kResolveLocalPath = 0x10;

PlatformAddress* Address(NativeWord word)
{
    return As<PlatformAddress*>(word);
}

SocketWaitSet* WaitSet(NativeWord word)
{
    return As<SocketWaitSet*>(word);
}

/// 0 for a platform result that is not -1, else 5000.
std::uint32_t Checked(std::int64_t result)
{
    // A narrower signed result widens with its sign, so an int of -1 matches too. Anything else
    // passes, 0 included.
    return result == -1 ? kFailure : kSuccess;
}

/// Stores an object made by the platform; 5000 when it made none.
template <typename T>
std::uint32_t StoreMade(NativeWord out, T* made)
{
    *As<T**>(out) = made;
    // The pointer has been stored by now, so a failed call leaves null in the caller's variable.
    // `out` itself isn't tested here; callers must do that first.
    return made == nullptr ? kFailure : kSuccess;
}

// The socket counterpart of StoreMade, with the same need for a checked `out`: on failure the
// caller's variable holds -1, which CloseSocket, for one, rejects.
std::uint32_t StoreSocket(NativeWord out, std::int64_t socket)
{
    *As<std::int64_t*>(out) = socket;
    return Checked(socket);
}

std::uint32_t OpenSocket(const HostServiceArguments& a)
{
    if (a[1] == 0)
    {
        return kInvalidArgument;
    }
    return StoreSocket(a[1], PlatformSocketOpen(static_cast<std::uint32_t>(a[0])));
}

std::uint32_t SocketForAddress(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    return StoreSocket(a[1], PlatformSocketCreateFor(Address(a[0])));
}

std::uint32_t PendingError(const HostServiceArguments& a)
{
    // An error number other than -1 is a successful answer, so the caller learns of a socket error
    // from a[1], not from the status.
    const auto result = PlatformSocketGetError(Int64(a[0]));
    StoreIfGiven(a[1], static_cast<std::int32_t>(result));
    return Checked(result);
}

std::uint32_t NonBlocking(const HostServiceArguments& a)
{
    // The option number comes from the caller and the value is fixed at 1, so this service can't
    // set an option back to 0; SetOption takes the value from the caller.
    return Checked(PlatformSocketSetIntOption(Int64(a[0]), Int32(a[1]), 1));
}

std::uint32_t CloseSocket(const HostServiceArguments& a)
{
    if (Int64(a[0]) == kNoSocket)
    {
        return kInvalidArgument;
    }
    return Checked(PlatformSocketClose(Int64(a[0])));
}

/// Send (2865) or receive (2866): one plain call for a negative time-out,
/// the timed operation otherwise.
template <bool Send>
std::uint32_t Transfer(const HostServiceArguments& a)
{
    const auto socket = Int64(a[0]);
    const auto length = Int64(a[2]);
    // The length is tested as a signed number, so a word of 2^63 or more counts as negative and is
    // rejected. The buffer is required even for a length of 0.
    if (socket == kNoSocket || a[1] == 0 || a[5] == 0 || length < 0)
    {
        return kInvalidArgument;
    }
    // An empty transfer ends here without a platform call, so its success says nothing about the
    // state of the socket.
    if (length == 0)
    {
        *As<std::int64_t*>(a[5]) = 0;
        return kSuccess;
    }
    const auto flags = static_cast<std::uint32_t>(a[3]);
    const auto timeout = Int64(a[4]);
    std::int64_t count = 0;
    // A time-out of 0 takes the timed operation. The caller must go by the stored count, not by
    // the length it asked for.
    if (Send)
    {
        count = timeout < 0
                    ? PlatformSocketSend(socket, As<const void*>(a[1]), a[2], flags)
                    : PlatformSocketSendAllTimeout(socket, As<const void*>(a[1]), a[2], flags, timeout);
    }
    else
    {
        count = timeout < 0 ? PlatformSocketRecv(socket, As<void*>(a[1]), a[2], flags)
                            : PlatformSocketRecvTimeout(socket, As<void*>(a[1]), a[2], flags, timeout);
    }
    *As<std::int64_t*>(a[5]) = count;
    // The count has been stored even when it is -1, so the caller's variable changes on failure
    // too.
    return Checked(count);
}

std::uint32_t Shutdown(const HostServiceArguments& a)
{
    return Checked(PlatformSocketShutdown(Int64(a[0]), Int32(a[1])));
}

std::uint32_t Resolve(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[3] == 0)
    {
        return kInvalidArgument;
    }
    // Room for 4,096 bytes and a terminator.
    char host[4097];
    Utf16ToLocale(As<const char16_t*>(a[0]), host, sizeof(host));
    const auto flags = static_cast<std::uint32_t>(a[2]);
    // With the bit set, the text is taken as a path, and a[1] and the other flags are ignored:
    // 0x11 acts like 0x10.
    return StoreMade(a[3], (flags & kResolveLocalPath) != 0
                               ? PlatformAddressForLocalPath(host)
                               : PlatformAddressResolve(host, static_cast<std::uint32_t>(a[1]), flags));
}

std::uint32_t FromRaw(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[3] == 0)
    {
        return kInvalidArgument;
    }
    return StoreMade(a[3], PlatformAddressFromRaw(As<const void*>(a[0]), static_cast<std::uint32_t>(a[1]),
                                                  static_cast<std::uint32_t>(a[2])));
}

std::uint32_t LocalAddress(const HostServiceArguments& a)
{
    if (Int64(a[0]) == kNoSocket || a[1] == 0)
    {
        return kInvalidArgument;
    }
    return StoreMade(a[1], PlatformSocketLocalAddress(Int64(a[0])));
}

std::uint32_t NextAddress(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    *As<PlatformAddress**>(a[1]) = PlatformAddressNext(Address(a[0]));
    // A null next address is stored and still counts as success, so a caller walking the addresses
    // must test the pointer, not the status.
    return kSuccess;
}

std::uint32_t FreeAddress(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    PlatformAddressFree(Address(a[0]));
    return kSuccess;
}

std::uint32_t AddressBytes(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[2] == 0)
    {
        return kInvalidArgument;
    }
    const auto* record = Address(a[0]);
    // Passed on without a check; for a local path it isn't used at all.
    auto* port = As<std::uint16_t*>(a[1]);
    const void* bytes = nullptr;
    // The family decides what the stored pointer refers to, and neither family nor size is
    // returned, so a caller needs AddressFamily to read the bytes properly.
    switch (PlatformAddressFamily(record))
    {
        case PLATFORM_ADDRESS_IPV4:
            bytes = PlatformAddressIPv4(record, port);
            break;
        case PLATFORM_ADDRESS_IPV6:
            bytes = PlatformAddressIPv6(record, port);
            break;
        case PLATFORM_ADDRESS_LOCAL:
            bytes = PlatformAddressPath(record);
            break;
        default:
            // Leaves before a[2] is written, so the caller's variable keeps its old value, whereas
            // a null from the calls above is stored and gives 5000.
            return kInvalidArgument;
    }
    *As<const void**>(a[2]) = bytes;
    return bytes == nullptr ? kFailure : kSuccess;
}

std::uint32_t AddressFamily(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    const auto family = PlatformAddressFamily(Address(a[0]));
    *As<std::int32_t*>(a[1]) = family;
    return Checked(family);
}

std::uint32_t AddressText(const HostServiceArguments& a)
{
    // At least one unit is required, so there is room for the terminator.
    if (a[0] == 0 || a[1] == 0 || Int64(a[2]) <= 0)
    {
        return kInvalidArgument;
    }
    char text[4096];
    if (PlatformAddressToText(Address(a[0]), text, sizeof(text), As<std::uint16_t*>(a[3])) == nullptr)
    {
        return kFailure;
    }
    // A text longer than a[2] - 1 units is cut and still reports success, as the returned length
    // is dropped.
    CopyToUtf16(text, a[1], a[2]);
    return kSuccess;
}

std::uint32_t Connect(const HostServiceArguments& a)
{
    const auto socket = Int64(a[0]);
    if (socket == kNoSocket || a[1] == 0)
    {
        return kInvalidArgument;
    }
    const auto timeout = Int64(a[2]);
    // As in Transfer, a negative time-out selects the plain call and 0 the timed one.
    return Checked(timeout < 0 ? PlatformSocketConnect(socket, Address(a[1]))
                               : PlatformSocketConnectTimeout(socket, Address(a[1]), timeout));
}

std::uint32_t Bind(const HostServiceArguments& a)
{
    if (Int64(a[0]) == kNoSocket || a[1] == 0)
    {
        return kInvalidArgument;
    }
    return Checked(PlatformSocketBind(Int64(a[0]), Address(a[1])));
}

std::uint32_t Listen(const HostServiceArguments& a)
{
    if (Int64(a[0]) == kNoSocket)
    {
        return kInvalidArgument;
    }
    return Checked(PlatformSocketListen(Int64(a[0]), Int32(a[1])));
}

std::uint32_t Accept(const HostServiceArguments& a)
{
    const auto socket = Int64(a[0]);
    if (socket == kNoSocket || a[3] == 0)
    {
        return kInvalidArgument;
    }
    // Not checked: the platform call gets a[1] as it is, null included.
    auto** peer = As<PlatformAddress**>(a[1]);
    const auto timeout = Int64(a[2]);
    return StoreSocket(a[3], timeout < 0 ? PlatformSocketAccept(socket, peer)
                                         : PlatformSocketAcceptTimeout(socket, peer, timeout));
}

std::uint32_t CreateWaitSet(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    return StoreMade(a[0], SocketWaitSetCreate());
}

bool ValidKind(NativeWord kind)
{
    // Words are unsigned, so a negative kind arrives as a huge number and fails this test. The
    // callers can then narrow the kind with Int32 without losing anything.
    return kind <= SOCKET_WAIT_URGENT;
}

std::uint32_t AddToWaitSet(const HostServiceArguments& a)
{
    if (a[0] == 0 || !ValidKind(a[1]) || Int64(a[2]) == kNoSocket)
    {
        return kInvalidArgument;
    }
    SocketWaitSetAdd(WaitSet(a[0]), Int32(a[1]), Int64(a[2]));
    return kSuccess;
}

std::uint32_t IsReadyInWaitSet(const HostServiceArguments& a)
{
    if (a[0] == 0 || !ValidKind(a[1]) || Int64(a[2]) == kNoSocket)
    {
        return kInvalidArgument;
    }
    // Writes a single byte, so a caller that reads a wider variable must clear it beforehand.
    StoreIfGiven(a[3],
                 static_cast<std::uint8_t>(SocketWaitSetIsReady(WaitSet(a[0]), Int32(a[1]), Int64(a[2]))));
    return kSuccess;
}

std::uint32_t RemoveFromWaitSet(const HostServiceArguments& a)
{
    if (a[0] == 0 || !ValidKind(a[1]) || Int64(a[2]) == kNoSocket)
    {
        return kInvalidArgument;
    }
    // The removal takes place even with a null a[3], because the argument is evaluated before
    // StoreIfGiven tests the pointer.
    StoreIfGiven(a[3],
                 static_cast<std::uint8_t>(SocketWaitSetRemove(WaitSet(a[0]), Int32(a[1]), Int64(a[2]))));
    return kSuccess;
}

std::uint32_t ClearWaitSet(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    SocketWaitSetClear(WaitSet(a[0]));
    return kSuccess;
}

std::uint32_t FreeWaitSet(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    SocketWaitSetFree(WaitSet(a[0]));
    return kSuccess;
}

std::uint32_t Wait(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[2] == 0)
    {
        return kInvalidArgument;
    }
    // The time-out goes through with its sign; there is no choice between two calls as in Connect.
    const auto count = SocketWaitSetWait(WaitSet(a[0]), Int64(a[1]), nullptr);
    *As<std::int32_t*>(a[2]) = count;
    // Only -1 is a failure. A count of 0 reports success, so a caller must read a[2] before it
    // looks for ready sockets.
    return Checked(count);
}

std::uint32_t CopyAddress(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    // The copy is the caller's to give back with FreeAddress. A failed one reports 7002, which is
    // why StoreMade, with its 5000, isn't used.
    auto* copy = PlatformAddressCopy(Address(a[0]));
    *As<PlatformAddress**>(a[1]) = copy;
    return copy == nullptr ? kOutOfMemory : kSuccess;
}

std::uint32_t CompareAddresses(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0 || a[2] == 0)
    {
        return kInvalidArgument;
    }
    *As<std::int32_t*>(a[2]) = PlatformAddressCompare(Address(a[0]), Address(a[1]));
    // The outcome of the comparison is in a[2]; the status is 0 whether or not the addresses
    // match.
    return kSuccess;
}

std::uint32_t SendTo(const HostServiceArguments& a)
{
    const auto socket = Int64(a[0]);
    // Unlike Transfer, a length of 0 goes on to the platform, since an empty datagram is a message
    // in its own right. a[5] isn't required, so a caller may ignore the count.
    if (socket == kNoSocket || a[1] == 0 || a[4] == 0 || Int64(a[2]) < 0)
    {
        return kInvalidArgument;
    }
    const auto sent = PlatformSocketSendTo(socket, As<const void*>(a[1]), a[2],
                                           static_cast<std::uint32_t>(a[3]), Address(a[4]));
    StoreIfGiven(a[5], sent);
    return Checked(sent);
}

std::uint32_t ReceiveFrom(const HostServiceArguments& a)
{
    const auto socket = Int64(a[0]);
    if (socket == kNoSocket || a[1] == 0 || a[5] == 0 || Int64(a[2]) < 0)
    {
        return kInvalidArgument;
    }
    // a[4] is passed on without a check, while the buffer and the count pointer are required.
    const auto received = PlatformSocketRecvFrom(
        socket, As<void*>(a[1]), a[2], static_cast<std::uint32_t>(a[3]), As<PlatformAddress**>(a[4]));
    *As<std::int64_t*>(a[5]) = received;
    return Checked(received);
}

std::uint32_t SetOption(const HostServiceArguments& a)
{
    // No word is checked here, so a -1 socket reaches the platform call instead of giving 7010.
    return Checked(PlatformSocketSetOption(Int64(a[0]), Int32(a[1]), As<const void*>(a[2]), a[3]));
}

std::uint32_t CopyWaitSet(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    // A failed copy reports 5000 here, not the 7002 of CopyAddress. The copy needs its own
    // FreeWaitSet.
    return StoreMade(a[1], SocketWaitSetCopy(WaitSet(a[0])));
}

// The second number must reach past the highest index a body reads: Transfer reads a[5], so its
// entries say 6. Words a service doesn't take are 0, so too small a count would make a required
// pointer look null. The template argument of Transfer fixes the direction, so the two codes must
// not be swapped.
constexpr HostServiceEntry kServices[] = {
    {2860, 2, &OpenSocket},      {2861, 2, &SocketForAddress}, {2862, 2, &PendingError},
    {2863, 2, &NonBlocking},     {2864, 1, &CloseSocket},      {2865, 6, &Transfer<true>},
    {2866, 6, &Transfer<false>}, {2867, 2, &Shutdown},         {2868, 4, &Resolve},
    {2869, 4, &FromRaw},         {2870, 2, &LocalAddress},     {2871, 2, &NextAddress},
    {2872, 1, &FreeAddress},     {2873, 3, &AddressBytes},     {2874, 2, &AddressFamily},
    {2875, 4, &AddressText},     {2876, 3, &Connect},          {2877, 2, &Bind},
    {2878, 2, &Listen},          {2879, 4, &Accept},           {2880, 1, &CreateWaitSet},
    {2881, 3, &AddToWaitSet},    {2882, 4, &IsReadyInWaitSet}, {2883, 4, &RemoveFromWaitSet},
    {2884, 1, &ClearWaitSet},    {2885, 1, &FreeWaitSet},      {2886, 3, &Wait},
    {2887, 2, &CopyAddress},     {2888, 3, &CompareAddresses}, {2889, 6, &SendTo},
    {2890, 6, &ReceiveFrom},     {2891, 4, &SetOption},        {2892, 2, &CopyWaitSet},
};

}  // namespace

std::span<const HostServiceEntry> SocketServices()
{
    // The table has static storage, so the span stays valid after the return.
    return kServices;
}

}  // namespace Brix::Kernel::ModuleHost
