/*
 * Gives modules the TLS engine as numbered services for set-up, contexts, client and server
 * sessions, handshakes and the transfer of bytes. Handlers cast the argument words to the engine's
 * types and pass them on; they keep no state of their own. Operations that can fail go through
 * Reported, which hands out the engine's own code beside a coarse status, while queries store
 * their answer through a required out pointer. Contexts and sessions are engine pointers that the
 * module holds between calls and gives back to the matching free service.
 */
#include <string>

#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/platform/Charset.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace HostStatus;

/// An engine operation's result: stored through the code out argument when
/// there is one; 7013 when it is not 0.
std::uint32_t Reported(int result, NativeWord outCode)
{
    // The code is stored on success too, so the module finds 0 there. For a result of -3 it finds
    // -3, while the status is 7013 as for other failures.
    StoreIfGiven(outCode, static_cast<std::int32_t>(result));
    return result == 0 ? kSuccess : kOperationFailed;
}

/// A UTF-16 text argument, converted whole to the locale's set (null stays
/// null).
struct LocaleText
{
    explicit LocaleText(NativeWord utf16)
        : given(utf16 != 0), text(given ? Utf16ToLocaleString(As<const char16_t*>(utf16)) : "")
    {
    }
    // The pointer leads into text and is valid only while this object lives. A given but empty
    // text yields a pointer to an empty string, not null.
    const char* Get() const { return given ? text.c_str() : nullptr; }
    // Must stay declared before text: members are initialised in declaration order, and the
    // initialiser of text reads this flag.
    bool given;
    std::string text;
};

TlsSession* Session(NativeWord word)
{
    return As<TlsSession*>(word);
}

std::uint32_t Initialize(const HostServiceArguments& a)
{
    // Modules cannot supply the engine's three parameters, which are null here; the only argument
    // receives the result code.
    return Reported(TlsInitialize(nullptr, nullptr, nullptr), a[0]);
}

std::uint32_t Shutdown(const HostServiceArguments&)
{
    TlsShutdown();
    return kSuccess;
}

std::uint32_t IsInitialized(const HostServiceArguments& a)
{
    // The cast sets the width of the answer: one byte that holds 0 or 1.
    return StoreRequired(a[0], static_cast<std::uint8_t>(TlsIsInitialized() != 0 ? 1 : 0));
}

std::uint32_t Unsupported(const HostServiceArguments& a)
{
    return Reported(TlsUnsupported(), a[1]);
}

std::uint32_t CreateContext(const HostServiceArguments& a)
{
    // Kept in a named local so that the pointer from Get stays valid until the create call has
    // returned. A null argument reaches the engine as null.
    const LocaleText password(a[6]);
    return Reported(
        TlsContextCreate(As<const void*>(a[0]), static_cast<std::uint32_t>(a[1]), Int32(a[2]),
                         As<const void*>(a[3]), static_cast<std::uint32_t>(a[4]), Int32(a[5]), password.Get(),
                         As<void*>(a[7]), static_cast<std::uint32_t>(a[8]), As<TlsContext**>(a[9])),
        a[10]);
}

std::uint32_t FreeContext(const HostServiceArguments& a)
{
    TlsContextFree(As<TlsContext*>(a[0]));
    return kSuccess;
}

std::uint32_t CreateServerSession(const HostServiceArguments& a)
{
    // The hook and the word after it go to the engine exactly as the module gave them. The new
    // session comes back through the fourth argument, the result code through the fifth.
    return Reported(TlsServerSessionCreate(As<TlsContext*>(a[0]), As<TlsVerifyHook>(a[1]), As<void*>(a[2]),
                                           As<TlsSession**>(a[3]), nullptr),
                    a[4]);
}

std::uint32_t CreateClientSession(const HostServiceArguments& a)
{
    // The host name is the one argument that needs converting, from UTF-16 to the locale's set; it
    // must outlive the call below.
    const LocaleText hostName(a[0]);
    return Reported(
        TlsSessionCreate(hostName.Get(), As<const void*>(a[1]), As<TlsContext*>(a[2]), As<void*>(a[3]),
                         static_cast<std::uint32_t>(a[4]), As<TlsVerifyHook>(a[5]), As<void*>(a[6]),
                         As<TlsSession**>(a[7]), nullptr),
        a[8]);
}

std::uint32_t FreeSession(const HostServiceArguments& a)
{
    TlsSessionFree(Session(a[0]));
    return kSuccess;
}

std::uint32_t HandshakeInProgress(const HostServiceArguments& a)
{
    return StoreRequired(a[1], static_cast<std::uint8_t>(TlsHandshakeInProgress(Session(a[0])) != 0 ? 1 : 0));
}

std::uint32_t StartHandshake(const HostServiceArguments& a)
{
    return Reported(TlsStartHandshake(Session(a[0])), a[1]);
}

std::uint32_t HasOutgoing(const HostServiceArguments& a)
{
    // The engine's value goes out whole as 64 bits, not reduced to 0 or 1 as the yes-or-no queries
    // do.
    return StoreRequired(a[1], static_cast<std::uint64_t>(TlsHasOutgoing(Session(a[0]))));
}

std::uint32_t PendingPlaintext(const HostServiceArguments& a)
{
    return StoreRequired(a[1], static_cast<std::uint64_t>(TlsPendingPlaintext(Session(a[0]))));
}

// One body for both read services. The size travels by pointer, so the engine works directly on
// the module's variable, which must be as wide as std::size_t.
template <int (*Operation)(TlsSession*, void*, std::size_t*)>
std::uint32_t ReadBuffer(const HostServiceArguments& a)
{
    return Reported(Operation(Session(a[0]), As<void*>(a[1]), As<std::size_t*>(a[2])), a[3]);
}

// The size goes in by value, so a write has no out argument for a partial count; the module learns
// just the result code.
template <int (*Operation)(TlsSession*, const void*, std::size_t)>
std::uint32_t WriteBuffer(const HostServiceArguments& a)
{
    return Reported(Operation(Session(a[0]), As<const void*>(a[1]), a[2]), a[3]);
}

std::uint32_t Renegotiate(const HostServiceArguments& a)
{
    // The engine leaves a session alone while its handshake runs.
    return Reported(TlsRenegotiate(Session(a[0])), a[1]);
}

std::uint32_t CloseNotify(const HostServiceArguments& a)
{
    return Reported(TlsSendCloseNotify(Session(a[0])), a[1]);
}

std::uint32_t Property(const HostServiceArguments& a)
{
    return Reported(TlsGetProperty(Session(a[0]), Int32(a[1]), As<void*>(a[2]), As<std::size_t*>(a[3])),
                    a[4]);
}

std::uint32_t PeerClosed(const HostServiceArguments& a)
{
    return StoreRequired(a[1], static_cast<std::uint8_t>(TlsPeerClosed(Session(a[0])) != 0 ? 1 : 0));
}

// Bytes from the peer enter through 1816 and are read as plaintext through 1813; the module's own
// plaintext enters through 1815 and leaves for the peer through 1814.
constexpr HostServiceEntry kServices[] = {
    {1800, 1, &Initialize},
    {1801, 0, &Shutdown},
    {1802, 1, &IsInitialized},
    {1803, 2, &Unsupported},
    {1804, 11, &CreateContext},
    {1805, 1, &FreeContext},
    {1806, 5, &CreateServerSession},
    {1807, 9, &CreateClientSession},
    {1808, 1, &FreeSession},
    {1809, 2, &HandshakeInProgress},
    {1810, 2, &StartHandshake},
    {1811, 2, &HasOutgoing},
    {1812, 2, &PendingPlaintext},
    {1813, 4, &ReadBuffer<&TlsReadPlaintext>},
    {1814, 4, &ReadBuffer<&TlsReadOutgoing>},
    {1815, 4, &WriteBuffer<&TlsWritePlaintext>},
    {1816, 4, &WriteBuffer<&TlsWriteIncoming>},
    {1817, 2, &Renegotiate},
    {1818, 2, &CloseNotify},
    {1819, 5, &Property},
    {1820, 2, &PeerClosed},
};

}  // namespace

std::span<const HostServiceEntry> TlsServices()
{
    return kServices;
}

}  // namespace Brix::Kernel::ModuleHost
