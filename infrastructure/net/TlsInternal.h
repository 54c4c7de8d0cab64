#pragma once
// What the engine's own files share: the context and session records, the
// engine's process-wide state, the session cache and the helpers each file
// calls from the others.

#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/openssl/OpenSslFunctionTable.h"
#include "infrastructure/openssl/OpenSslInitializer.h"
#include "infrastructure/platform/Threads.h"

#include <time.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct PlatformLibrary;

struct TlsContext
{
    SSL_CTX* library = nullptr;
    int32_t kind = 1;
    uint32_t flags = 0;
    std::vector<unsigned char> protocols;
    void* copied[2] = {nullptr, nullptr};
};

struct TlsSession
{
    SSL* connection = nullptr;
    BIO* received = nullptr;
    BIO* outgoing = nullptr;
    SSL_CTX* context = nullptr;
    bool server = false;
    bool ownsContext = false;
    TlsVerifyHook verifyHook = nullptr;
    void* verifyContext = nullptr;
    // The server name that the default verification of a client session
    // checks; its text is the hook's context.
    std::string verifyHost;
    TlsLogHook logHook = nullptr;
    void* logContext = nullptr;
    TlsTraceHook traceHook = nullptr;
    void* traceContext = nullptr;
    TlsKeyLogHook keyLogHook = nullptr;
    void* keyLogContext = nullptr;
    void* copied[2] = {nullptr, nullptr};
    uint8_t values[3] = {0, 0xFF, 0xFF};
    const std::vector<unsigned char>* protocols = nullptr;
    // Protocols set on this session alone; `protocols` points here then.
    std::vector<unsigned char> ownProtocols;
    // Set when the verification hook turned the peer's chain down, so that the
    // failing handshake reports a rejected certificate.
    bool certificateRejected = false;
};

namespace Brix::Tls
{
using Shared::Library::OpenSSL::FunctionTable;
using Shared::Library::OpenSSL::Initializer;

// Library constants used through the control calls; the numbers are the
// library's own and the same in every generation.
constexpr int kCtrlSetTmpDh = 3;
constexpr int kCtrlExtraChainCert = 14;
constexpr int kCtrlOptions = 32;
constexpr int kCtrlSetSessCacheMode = 44;
constexpr int kCtrlSetTlsextHostname = 55;
constexpr long kCacheModeClient = 0x381;
constexpr uint64_t kNoSsl2 = 0x01000000, kNoSsl3 = 0x02000000, kNoTls10 = 0x04000000, kNoTls11 = 0x10000000,
                   kNoTls12 = 0x08000000, kNoTls13 = 0x20000000;
constexpr uint64_t kOnlyTls13 = 0x1F000000;
constexpr uint64_t kLegacyConnectNoEtm = 0x80004;
constexpr int kStateHandshakeDoneOld = 3;
constexpr int kStateHandshakeDone = 1;  // TLS_ST_OK
constexpr int kReceivedShutdown = 2;
constexpr long kMaxTicketLifetime = 604800;

struct Global
{
    std::unique_ptr<Initializer> initializer;
    const FunctionTable* table = nullptr;
    PlatformLibrary* sslLibrary = nullptr;
    int exIndex = -1;
    DH* fallbackDh = nullptr;
    void (*freeDh)(DH*) = nullptr;
    TlsAllocateFunction allocate = nullptr;
    TlsReallocateFunction reallocate = nullptr;
    TlsFreeFunction free = nullptr;
};

struct CacheSlots
{
    SSL_SESSION* current = nullptr;
    SSL_SESSION* next = nullptr;
};

// The cache of TLS 1.3 session tickets by server name.
struct SessionCache
{
    PlatformMutex* mutex = nullptr;
    std::map<std::string, CacheSlots> entries;
    uint8_t insertions = 0;
    const FunctionTable* table = nullptr;

    SessionCache()
    {
        mutex = PlatformMutexCreate();
        if (!mutex)
            throw std::runtime_error("");
    }
    ~SessionCache()
    {
        Clear();
        PlatformMutexDestroy(mutex);
        mutex = nullptr;
    }
    void FreeSession(SSL_SESSION* session)
    {
        if (session && table)
            table->SSL_SESSION_free(session);
    }
    bool Expired(SSL_SESSION* session, time_t now)
    {
        long lifetime = static_cast<long>(table->SSL_SESSION_get_ticket_lifetime_hint(session));
        if (lifetime > kMaxTicketLifetime)
            lifetime = kMaxTicketLifetime;
        return now > static_cast<time_t>(table->SSL_SESSION_get_time(session)) + lifetime;
    }
    void Clear()
    {
        if (!mutex)
            return;
        PlatformMutexLock(mutex);
        for (auto& [name, slots] : entries)
        {
            FreeSession(slots.current);
            FreeSession(slots.next);
        }
        entries.clear();
        PlatformMutexUnlock(mutex);
    }
};

/// The session cache and the engine's state; both defined in TlsEngine.cpp,
/// the cache first, so that at exit the state (and its Initializer) goes
/// first and still finds the cache.
extern SessionCache g_cache;
extern Global g;

/// The bound table; valid while the engine is initialised.
const FunctionTable& T();
/// The session attached to a library connection, or null.
TlsSession* SessionOf(const SSL* connection);

// Callbacks and helpers, each defined in the file of its topic.
void LogText(TlsSession* session, const char* format, const char* text);
void ApplyOptions(SSL_CTX* context, uint64_t options);
const SSL_METHOD* SelectMethod(uint32_t protocols, uint64_t* options);
int AlpnSelectCallback(SSL* connection, const unsigned char** out, unsigned char* outLength,
                       const unsigned char* in, unsigned int inLength, void*);
int NoClientCertificateCallback(SSL*, X509**, EVP_PKEY**);
int VerifyCallback(X509_STORE_CTX* store, void*);
void InstallContextCallbacks(SSL_CTX* context);
int CacheNewSession(SSL* connection, SSL_SESSION* librarySession);
void CacheResumeSession(SSL* connection);

/// The bound function table and the TLS library handle (null while the
/// engine is not initialised).
const FunctionTable* BoundFunctions();
PlatformLibrary* BoundSslLibrary();
}  // namespace Brix::Tls
