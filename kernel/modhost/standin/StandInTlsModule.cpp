/*
 * Translates the TLS module's numbered functions into calls of the platform's TLS engine.
 * TlsModuleEntry wraps the argument array in a Call, makes sure the engine is initialised and
 * dispatches by number. Credentials come first, sessions are created with or from them, and the
 * remaining functions work on a session. Handles are addresses of heap records stamped with the
 * build that made them, and Call::Owned compares that stamp before a record is used. Live handles
 * and misrouted calls are counted in one process-wide State shared by the builds.
 */
#include "kernel/modhost/standin/StandInTlsModule.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "infrastructure/net/TlsEngine.h"
#include "kernel/interfaces/TlsModule.h"
#include "kernel/modhost/ModuleFile.h"
#include "kernel/modhost/standin/StandInModules.h"

namespace Brix::Kernel::ModuleHost::StandIn
{
namespace
{

constexpr std::uint32_t kFirstFunction = 1803;
constexpr std::uint32_t kLastFunction = 1829;
constexpr std::uint32_t kProtocolDefaults = TLS_FLAG_TLS12 | TLS_FLAG_TLS13;
// Server sessions use the engine's fixed Diffie-Hellman parameters: the
// engine's background generation would outlive a module that is reloaded or
// a process that ends.
constexpr std::uint32_t kEngineFlags = TLS_FLAG_NO_DH_GENERATION;

// The handle a caller holds is the address of this record. The flags are kept because client
// sessions made from the context must run with them.
struct Credential
{
    std::uint32_t build = 0;
    TlsContext* context = nullptr;
    std::uint32_t flags = 0;
};

// Holds no link to the credential it was made from, so releasing it touches the engine session and
// this record alone.
struct Session
{
    std::uint32_t build = 0;
    TlsSession* session = nullptr;
};

struct State
{
    std::mutex mutex;
    // Credentials and sessions share one number per build: one credential with two sessions counts
    // as 3.
    std::map<std::uint32_t, int> live;
    int misrouted = 0;
    std::uint32_t option = 0;
};

State& Shared()
{
    static State state;
    return state;
}

// The first +1 creates the entry from 0. The -1 that brings it back to 0 erases it, so a build
// without live handles is absent from the map and an empty map means that nothing is live.
void Count(std::uint32_t build, int change)
{
    std::lock_guard lock(Shared().mutex);
    if ((Shared().live[build] += change) == 0)
    {
        Shared().live.erase(build);
    }
}

template <typename T>
void Put(NativeWord out, T value)
{
    if (out != 0)
    {
        *reinterpret_cast<T*>(out) = value;
    }
}

/// The arguments of one call and the build it reached.
class Call
{
public:
    // The array is borrowed, not copied, so a Call must not outlive the entry call that built it.
    // A null instance gives build 0.
    Call(NativeWord instance, NativeWord arguments, NativeWord count)
        : m_build(instance == 0 ? 0 : reinterpret_cast<const ModuleImage*>(instance)->build),
          m_arguments(reinterpret_cast<const NativeWord*>(arguments)),
          m_count(count)
    {
    }

    std::uint32_t Build() const { return m_build; }
    std::size_t Count() const { return m_count; }
    // An index past the count reads as 0, so a short argument list behaves as if filled up with
    // nulls. Put then skips such an output instead of writing through it.
    NativeWord operator[](std::size_t index) const { return index < m_count ? m_arguments[index] : 0; }
    template <typename T>
    T* Pointer(std::size_t index) const
    {
        return reinterpret_cast<T*>((*this)[index]);
    }
    /// The last argument: the status output.
    void Status(int status) const { Put(m_count == 0 ? 0 : m_arguments[m_count - 1], std::uint32_t(status)); }

    /// The record of a handle argument when this build made it.
    template <typename Record>
    Record* Owned(std::size_t index) const
    {
        // A null handle returns null without being counted, whereas a handle from another build
        // returns null and raises the misrouted counter. The build is read from the record itself,
        // so the handle must not have been released yet.
        auto* record = Pointer<Record>(index);
        if (record != nullptr && record->build != m_build)
        {
            std::lock_guard lock(Shared().mutex);
            ++Shared().misrouted;
            return nullptr;
        }
        return record;
    }

private:
    std::uint32_t m_build;
    const NativeWord* m_arguments;
    std::size_t m_count;
};

bool EngineReady()
{
    // The engine is initialised once per process, on the first TLS function. The result is kept,
    // so a failure is not retried and later calls report it too.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = TlsInitializeDefault() == TLS_OK; });
    return ready;
}

std::string Narrow(NativeWord text)
{
    // Null and empty text both give an empty string. Callers for whom the difference matters test
    // the argument word as well.
    return text == 0 ? std::string() : Utf16ToUtf8(reinterpret_cast<const char16_t*>(text));
}

/// 1804 and 1827: certificate, length, format, key, length, format,
/// password, second text or profile, flags, out handle, out status.
void CreateCredential(const Call& call, bool profile)
{
    // Owns the record until the handle is given out, so a failed creation frees it on return.
    auto credential = std::make_unique<Credential>();
    credential->build = call.Build();
    credential->flags = static_cast<std::uint32_t>(call[8]) | kEngineFlags;
    const auto* certificate = call.Pointer<const void>(0);
    const auto certificateLength = static_cast<std::uint32_t>(call[1]);
    const std::string password = Narrow(call[6]);
    // No password and an empty password are different inputs for the engine, so a null argument
    // stays null.
    const char* passwordText = call[6] == 0 ? nullptr : password.c_str();
    // Credentials without a profile take TLS 1.2 and 1.3 unless their flags
    // name protocols.
    if (!profile && (credential->flags & TLS_FLAG_PROTOCOLS) == 0)
    {
        credential->flags |= kProtocolDefaults;
    }
    const char* profileName = profile ? call.Pointer<const char>(7) : nullptr;
    // Without a certificate and without a profile no engine call is made: the status stays TLS_OK
    // and the credential is handed out with a null context. CreateClientContext allows for that.
    int status = TLS_OK;
    // A null pointer or a zero length both count as having no certificate.
    if (certificate != nullptr && certificateLength > 0)
    {
        status = profile ? TlsContextCreateFromTextWithCertificate(
                               certificate, certificateLength, static_cast<int>(call[2]),
                               call.Pointer<const void>(3), static_cast<std::uint32_t>(call[4]),
                               static_cast<int>(call[5]), passwordText, profileName, credential->flags,
                               &credential->context)
                         : TlsContextCreate(certificate, certificateLength, static_cast<int>(call[2]),
                                            call.Pointer<const void>(3), static_cast<std::uint32_t>(call[4]),
                                            static_cast<int>(call[5]), passwordText, nullptr,
                                            credential->flags, &credential->context);
    }
    else if (profile)
    {
        status = TlsContextCreateFromText(profileName, credential->flags, &credential->context);
    }
    call.Status(status);
    if (status == TLS_OK)
    {
        // Counted only on success, which pairs with the -1 in ReleaseCredential. From the release
        // below, the record belongs to whoever holds the handle.
        Count(credential->build, 1);
        Put(call[9], reinterpret_cast<NativeWord>(credential.release()));
    }
}

/// 1829: name, flags, out handle, out status.
void CreateNamedCredential(const Call& call)
{
    auto credential = std::make_unique<Credential>();
    credential->build = call.Build();
    // Unlike in CreateCredential, no default protocols are added here, so the engine sees the
    // caller's protocol flags as they came.
    credential->flags = static_cast<std::uint32_t>(call[1]) | kEngineFlags;
    const int status =
        TlsContextCreateFromText(call.Pointer<const char>(0), credential->flags, &credential->context);
    call.Status(status);
    if (status == TLS_OK)
    {
        Count(credential->build, 1);
        Put(call[2], reinterpret_cast<NativeWord>(credential.release()));
    }
}

void ReleaseCredential(const Call& call)
{
    // A null handle or one of another build frees nothing, and this function reports no status.
    // Only the misrouted counter shows the second case.
    if (auto* credential = call.Owned<Credential>(0))
    {
        TlsContextFree(credential->context);
        Count(credential->build, -1);
        delete credential;
    }
}

// Common end of both session creators. The parameter out is the index of the handle argument, 3
// for server and 7 for client sessions. On failure only the status is written and the caller's
// handle variable keeps its value.
void AdoptSession(const Call& call, int status, TlsSession* engineSession, std::size_t out)
{
    call.Status(status);
    if (status != TLS_OK)
    {
        return;
    }
    auto* session = new Session{call.Build(), engineSession};
    Count(session->build, 1);
    Put(call[out], reinterpret_cast<NativeWord>(session));
}

/// 1806: credential, callback, callback context, out handle, out status.
void CreateServerContext(const Call& call)
{
    auto* credential = call.Owned<Credential>(0);
    if (credential == nullptr)
    {
        call.Status(TLS_E_INVALID_ARGUMENT);
        return;
    }
    TlsSession* session = nullptr;
    const int status = TlsServerSessionCreate(credential->context, reinterpret_cast<TlsVerifyHook>(call[1]),
                                              call.Pointer<void>(2), &session, nullptr);
    AdoptSession(call, status, session, 3);
}

/// 1807: target name, value A, credential (0 for none), value B, flags,
/// callback, callback context, out handle, out status. Without a callback
/// the engine checks the server's chain against the trust store and the
/// target name.
void CreateClientContext(const Call& call)
{
    auto* credential = call.Owned<Credential>(2);
    // Owned returns null both for no credential and for one of another build. The raw word tells
    // them apart: 0 is allowed, anything else is refused.
    if (credential == nullptr && call[2] != 0)
    {
        call.Status(TLS_E_INVALID_ARGUMENT);
        return;
    }
    // A session of a credential's context runs with the flags the context
    // was made with.
    TlsContext* context = credential == nullptr ? nullptr : credential->context;
    // The test is on the context, not the credential: a credential with a null context falls back
    // to the caller's flags in argument 4. If those name no protocol, as with 0, TLS 1.2 and 1.3
    // are added.
    std::uint32_t flags = context != nullptr ? credential->flags : static_cast<std::uint32_t>(call[4]);
    if (context == nullptr && (flags & TLS_FLAG_PROTOCOLS) == 0)
    {
        flags |= kProtocolDefaults;
    }
    const std::string target = Narrow(call[0]);
    TlsSession* session = nullptr;
    const int status =
        TlsSessionCreate(call[0] == 0 ? nullptr : target.c_str(), nullptr, context, nullptr, flags,
                         reinterpret_cast<TlsVerifyHook>(call[5]), call.Pointer<void>(6), &session, nullptr);
    AdoptSession(call, status, session, 7);
}

/// 1825: kind, list of (name, length) entries, out status.
int SetApplicationProtocols(TlsSession* session, const Call& call)
{
    const auto* list = call.Pointer<const Products::Common::TLS::ApplicationProtocolList>(2);
    // Builds the ALPN wire form, in which a length byte precedes each name: "h2" and "http/1.1"
    // become 1 + 2 + 1 + 8 = 12 bytes. A null list gives an empty buffer.
    std::vector<std::uint8_t> wire;
    for (std::uint16_t i = 0; list != nullptr && i < list->count; ++i)
    {
        const auto& entry = list->entries[i];
        wire.push_back(entry.length);
        wire.insert(wire.end(), entry.name, entry.name + entry.length);
    }
    return TlsSessionSetApplicationProtocols(session, wire.data(), wire.size());
}

/// 1808 to 1826: the session first.
std::uint32_t SessionFunction(std::uint32_t function, const Call& call)
{
    auto* record = call.Owned<Session>(0);
    // Handled before the null check below, because a release has no status output to report
    // through.
    if (function == 1808)
    {
        if (record != nullptr)
        {
            TlsSessionFree(record->session);
            Count(record->build, -1);
            delete record;
        }
        return 0;
    }
    if (record == nullptr)
    {
        call.Status(TLS_E_INVALID_ARGUMENT);
        return 0;
    }
    TlsSession* session = record->session;
    switch (function)
    {
        case 1809:
            // The cast chooses how many bytes Put writes into the caller's variable: 4 here and
            // for 1820, 8 for 1811 and 1812. Changing it would leave part of the variable unset or
            // overwrite its neighbour.
            Put(call[1], std::uint32_t(TlsHandshakeInProgress(session)));
            return 0;
        case 1810:
            call.Status(TlsStartHandshake(session));
            return 0;
        case 1811:
            Put(call[1], std::uint64_t(TlsHasOutgoing(session)));
            return 0;
        case 1812:
            Put(call[1], std::uint64_t(TlsPendingPlaintext(session)));
            return 0;
        case 1813:
            call.Status(TlsReadPlaintext(session, call.Pointer<void>(1), call.Pointer<std::size_t>(2)));
            return 0;
        case 1814:
            call.Status(TlsReadOutgoing(session, call.Pointer<void>(1), call.Pointer<std::size_t>(2)));
            return 0;
        case 1815:
            call.Status(TlsWritePlaintext(session, call.Pointer<const void>(1), call[2]));
            return 0;
        case 1816:
            call.Status(TlsWriteIncoming(session, call.Pointer<const void>(1), call[2]));
            return 0;
        case 1817:
            call.Status(TlsRenegotiate(session));
            return 0;
        case 1818:
            call.Status(TlsSendCloseNotify(session));
            return 0;
        case 1819:
            call.Status(TlsGetProperty(session, static_cast<int>(call[1]), call.Pointer<void>(2),
                                       call.Pointer<std::size_t>(3)));
            return 0;
        case 1820:
            Put(call[1], std::uint32_t(TlsPeerClosed(session)));
            return 0;
        case 1823:
            // The callback comes from argument 2 and its companion pointer from argument 1, the
            // reverse of the order in which the engine takes them.
            TlsSessionSetHooks(session, reinterpret_cast<TlsLogHook>(call[2]), call.Pointer<void>(1), nullptr,
                               nullptr, nullptr, nullptr);
            return 0;
        case 1825:
            call.Status(SetApplicationProtocols(session, call));
            return 0;
        case 1824:
        case 1826:
            // The refusal travels in the status, while the return value 0 still says that the
            // function is known.
            call.Status(TLS_E_NOT_SUPPORTED);
            return 0;
        default:
            // Reached by 1821, 1822 and 1828 when the session belongs to this build.
            return kStatusNotHandled;
    }
}

}  // namespace

std::uint32_t TlsModuleEntry(std::uint32_t command, NativeWord a1, NativeWord a2, NativeWord a3,
                             NativeWord a4, NativeWord a5, NativeWord a6, NativeWord a7)
{
    // Must come before the Call is built: common commands use a1 to a7 directly, while here a2 is
    // an argument array and a3 its count.
    if (command < kFirstFunction || command > kLastFunction)
    {
        return AnswerCommonCommand(command, a1, a2, a3, a4, a5, a6, a7);
    }
    const Call call(a1, a2, a3);
    if (!EngineReady())
    {
        // Engine errors go through the status argument, and the entry itself returns 0 because the
        // command was handled.
        call.Status(TLS_E_LIBRARY_MISSING);
        return 0;
    }
    switch (command)
    {
        case 1803:
        {
            std::lock_guard lock(Shared().mutex);
            Shared().option = static_cast<std::uint32_t>(call[0]);
            call.Status(TLS_OK);
            return 0;
        }
        case 1804:
            CreateCredential(call, false);
            return 0;
        case 1827:
            CreateCredential(call, true);
            return 0;
        case 1829:
            CreateNamedCredential(call);
            return 0;
        case 1805:
            ReleaseCredential(call);
            return 0;
        case 1806:
            CreateServerContext(call);
            return 0;
        case 1807:
            CreateClientContext(call);
            return 0;
        default:
            return SessionFunction(command, call);
    }
}

std::map<std::uint32_t, int> TlsModuleLiveHandles()
{
    // The map is copied while the lock is held, so the caller gets a snapshot that later calls do
    // not change.
    std::lock_guard lock(Shared().mutex);
    return Shared().live;
}

int TlsModuleMisroutedCalls()
{
    std::lock_guard lock(Shared().mutex);
    // Grows over the life of the process and is not reset, so compare two readings to judge a
    // single step.
    return Shared().misrouted;
}

}  // namespace Brix::Kernel::ModuleHost::StandIn
