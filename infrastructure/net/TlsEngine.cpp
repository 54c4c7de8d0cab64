#include "infrastructure/net/TlsEngine.h"

#include "infrastructure/net/TlsPolicyTable.h"
#include "infrastructure/net/TlsVerifier.h"
#include "infrastructure/openssl/OpenSslFunctionTable.h"
#include "infrastructure/openssl/OpenSslInitializer.h"
#include "infrastructure/platform/Threads.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using Shared::Library::OpenSSL::FunctionTable;
using Shared::Library::OpenSSL::Initializer;

// Library constants used through the control calls; the numbers are the
// library's own and the same in every generation.
namespace
{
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

// ffdhe2048 (RFC 7919), generator 2: the fallback until generated parameters exist.
const unsigned char kFallbackPrime[256] = {
#include "infrastructure/net/FallbackPrime.inc"
};
}  // namespace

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
    // Set when the verification hook turned the peer's chain down, so that the
    // failing handshake reports a rejected certificate.
    bool certificateRejected = false;
};

namespace
{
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
SessionCache g_cache;
// After the cache: destroyed first at exit, its Initializer still finds the cache.
Global g;

const FunctionTable& T()
{
    return *g.table;
}

TlsSession* SessionOf(const SSL* connection)
{
    if (!connection || g.exIndex < 0)
        return nullptr;
    return static_cast<TlsSession*>(T().SSL_get_ex_data(connection, g.exIndex));
}

// Hands one formatted line to the session's log hook (an ms_abi va_list of
// one pointer for "%s").
void LogText(TlsSession* session, const char* format, const char* text)
{
    if (!session || !session->logHook)
        return;
    void* slots[1] = {const_cast<char*>(text)};
    session->logHook(session->logContext, format, reinterpret_cast<__builtin_ms_va_list>(slots));
}

void DrainErrors(TlsSession* session)
{
    if (!T().ERR_get_error)
        return;
    unsigned long error;
    while ((error = T().ERR_get_error()) != 0)
    {
        char text[1024];
        T().ERR_error_string_n(error, text, sizeof(text));
        LogText(session, "SSL: %s (ERR)", text);
    }
}

bool HandshakeInProgress(const TlsSession* session)
{
    if (!session || !session->connection)
        return false;
    if (T().SSL_state)
        return T().SSL_state(session->connection) != kStateHandshakeDoneOld;
    return static_cast<int>(T().SSL_get_state(session->connection)) != kStateHandshakeDone;
}

int MapResult(TlsSession* session, int value, bool wasInHandshake)
{
    if (value > 0)
        return TLS_OK;
    const int error = T().SSL_get_error(session->connection, value);
    switch (error)
    {
        case SSL_ERROR_WANT_READ:
            if (wasInHandshake)
                return TLS_OK;
            return HandshakeInProgress(session) ? TLS_RENEGOTIATION_STARTED : TLS_E_NEED_MORE_DATA;
        case SSL_ERROR_WANT_X509_LOOKUP:
            return TLS_E_NO_CERTIFICATE;
        case SSL_ERROR_SSL:
            DrainErrors(session);
            return session->certificateRejected ? TLS_E_CERTIFICATE : TLS_E_FAILED;
        default:
            return TLS_OK;
    }
}

void ApplyOptions(SSL_CTX* context, uint64_t options)
{
    if (!options)
        return;
    if (T().SetOptions)
        T().SetOptions(context, options);
    else
        T().SSL_CTX_ctrl(context, kCtrlOptions, static_cast<long>(options), nullptr);
}

// The method and the options that disable every version missing from the set.
const SSL_METHOD* SelectMethod(uint32_t protocols, uint64_t* options)
{
    *options = 0;
    if (!(protocols & TLS_FLAG_SSL2))
        *options |= kNoSsl2;
    if (!(protocols & TLS_FLAG_SSL3))
        *options |= kNoSsl3;
    if (!(protocols & TLS_FLAG_TLS10))
        *options |= kNoTls10;
    if (!(protocols & TLS_FLAG_TLS11))
        *options |= kNoTls11;
    if (!(protocols & TLS_FLAG_TLS12))
        *options |= kNoTls12;
    if (!(protocols & TLS_FLAG_TLS13))
        *options |= kNoTls13;
    if ((protocols & TLS_FLAG_PROTOCOLS) == TLS_FLAG_SSL2 && T().SSLv2_method)
        return T().SSLv2_method();
    return T().Method ? T().Method() : nullptr;
}

// Library callbacks.
void InfoCallback(const SSL* connection, int where, int value)
{
    if (!(where & SSL_CB_ALERT))
        return;
    TlsSession* session = SessionOf(connection);
    if (!session || !session->logHook)
        return;
    char text[512];
    snprintf(text, sizeof(text), "SSL: %s:%s (%s)", T().SSL_alert_type_string_long(value),
             T().SSL_alert_desc_string_long(value), (where & SSL_CB_READ) ? "read" : "write");
    LogText(session, "%s", text);
}

void MessageCallback(int writeP, int, int contentType, const void* data, size_t length, SSL* connection,
                     void*)
{
    if (contentType != 20 && contentType != 21 && contentType != 22)
        return;
    TlsSession* session = SessionOf(connection);
    if (session && session->traceHook)
        session->traceHook(session->traceContext, writeP ? 1 : 0, contentType, data, length);
}

void KeyLogCallback(const SSL* connection, const char* line)
{
    TlsSession* session = SessionOf(connection);
    if (session && session->keyLogHook)
        session->keyLogHook(session->keyLogContext, line);
}

int AlpnSelectCallback(SSL* connection, const unsigned char** out, unsigned char* outLength,
                       const unsigned char* in, unsigned int inLength, void*)
{
    TlsSession* session = SessionOf(connection);
    if (!session || !session->protocols || session->protocols->empty() || !T().SSL_select_next_proto)
        return SSL_TLSEXT_ERR_NOACK;
    unsigned char* selected = nullptr;
    if (T().SSL_select_next_proto(&selected, outLength, session->protocols->data(),
                                  static_cast<unsigned int>(session->protocols->size()), in,
                                  inLength) != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

int NoClientCertificateCallback(SSL*, X509**, EVP_PKEY**)
{
    return 0;
}

// Serialises the peer's untrusted chain and lets the session's hook decide.
int VerifyCallback(X509_STORE_CTX* store, void*)
{
    SSL* connection =
        static_cast<SSL*>(T().X509_STORE_CTX_get_ex_data(store, T().SSL_get_ex_data_X509_STORE_CTX_idx()));
    TlsSession* session = SessionOf(connection);
    if (!session)
        return 0;
    if (!session->verifyHook)
    {
        session->certificateRejected = true;
        return 0;
    }
    std::vector<unsigned char> chain;
    STACK_OF(X509)* untrusted =
        T().X509_STORE_CTX_get0_untrusted ? T().X509_STORE_CTX_get0_untrusted(store) : nullptr;
    const int count = untrusted ? T().StackNum(reinterpret_cast<const OPENSSL_STACK*>(untrusted)) : 0;
    for (int i = 0; i < count; ++i)
    {
        X509* certificate =
            static_cast<X509*>(T().StackValue(reinterpret_cast<const OPENSSL_STACK*>(untrusted), i));
        const int length = T().i2d_X509(certificate, nullptr);
        if (length <= 0)
            continue;
        const size_t at = chain.size();
        chain.resize(at + 4 + static_cast<size_t>(length));
        const uint32_t l = static_cast<uint32_t>(length);
        chain[at] = static_cast<unsigned char>(l);
        chain[at + 1] = static_cast<unsigned char>(l >> 8);
        chain[at + 2] = static_cast<unsigned char>(l >> 16);
        chain[at + 3] = static_cast<unsigned char>(l >> 24);
        unsigned char* cursor = chain.data() + at + 4;
        T().i2d_X509(certificate, &cursor);
    }
    const int verdict = session->verifyHook(chain.empty() ? nullptr : chain.data(),
                                            static_cast<uint32_t>(chain.size()), session->verifyContext, 0);
    if (verdict != 0)
    {
        session->certificateRejected = true;
        return 0;
    }
    return 1;
}

// Session cache.
int CacheNewSession(SSL* connection, SSL_SESSION* librarySession)
{
    if (!T().SSL_SESSION_dup)
        return 0;
    SSL_SESSION* duplicate = T().SSL_SESSION_dup(librarySession);
    if (!duplicate)
        return 0;
    const char* name = T().SSL_get_servername(connection, 0);
    if (!T().SSL_SESSION_has_ticket || !T().SSL_SESSION_get_ticket_lifetime_hint ||
        !T().SSL_SESSION_has_ticket(duplicate) || T().SSL_SESSION_get_ticket_lifetime_hint(duplicate) == 0 ||
        !name)
    {
        T().SSL_SESSION_free(duplicate);
        return 0;
    }
    std::vector<SSL_SESSION*> freed;
    PlatformMutexLock(g_cache.mutex);
    if (++g_cache.insertions == 0)
    {
        const time_t now = time(nullptr);
        for (auto it = g_cache.entries.begin(); it != g_cache.entries.end();)
        {
            CacheSlots& slots = it->second;
            if (slots.next && g_cache.Expired(slots.next, now))
            {
                freed.push_back(slots.next);
                slots.next = nullptr;
            }
            if (slots.current && g_cache.Expired(slots.current, now))
            {
                freed.push_back(slots.current);
                slots.current = slots.next;
                slots.next = nullptr;
            }
            it = slots.current ? std::next(it) : g_cache.entries.erase(it);
        }
    }
    auto found = g_cache.entries.find(name);
    if (found == g_cache.entries.end())
        g_cache.entries[name].current = duplicate;
    else
    {
        CacheSlots& slots = found->second;
        if (slots.next)
        {
            if (slots.current)
                freed.push_back(slots.current);
            slots.current = slots.next;
            slots.next = nullptr;
        }
        if (!slots.current)
            slots.current = duplicate;
        else
            slots.next = duplicate;
    }
    PlatformMutexUnlock(g_cache.mutex);
    for (SSL_SESSION* session : freed)
        T().SSL_SESSION_free(session);
    return 0;
}

void CacheResumeSession(SSL* connection)
{
    const char* name = T().SSL_get_servername(connection, 0);
    if (!name)
        return;
    const std::string key(name);
    const time_t now = time(nullptr);
    for (;;)
    {
        SSL_SESSION* taken = nullptr;
        PlatformMutexLock(g_cache.mutex);
        auto found = g_cache.entries.find(key);
        if (found != g_cache.entries.end())
        {
            taken = found->second.current;
            found->second.current = found->second.next;
            found->second.next = nullptr;
            if (!found->second.current)
                g_cache.entries.erase(found);
        }
        PlatformMutexUnlock(g_cache.mutex);
        if (!taken)
            return;
        if (T().SSL_SESSION_get_ticket_lifetime_hint && g_cache.Expired(taken, now))
        {
            T().SSL_SESSION_free(taken);
            continue;
        }
        T().SSL_set_session(connection, taken);
        T().SSL_SESSION_free(taken);
        return;
    }
}

void InstallContextCallbacks(SSL_CTX* context)
{
    if (T().SSL_CTX_set_info_callback)
        T().SSL_CTX_set_info_callback(context, InfoCallback);
    T().SSL_CTX_set_msg_callback(context, MessageCallback);
    if (T().SSL_CTX_set_keylog_callback)
        T().SSL_CTX_set_keylog_callback(context, KeyLogCallback);
}

// Memory functions handed to the library: the library's file and line
// arguments are dropped.
void* AllocateAdapter(size_t size)
{
    return g.allocate(size);
}
void* ReallocateAdapter(void* pointer, size_t size)
{
    return g.reallocate(pointer, size);
}
void FreeAdapter(void* pointer)
{
    g.free(pointer);
}

void FreeSessionParts(TlsSession* session)
{
    if (session->connection)
        T().SSL_free(session->connection);  // frees both attached buffers
    else
    {
        if (session->received)
            T().BIO_free(session->received);
        if (session->outgoing)
            T().BIO_free(session->outgoing);
    }
    if (session->ownsContext && session->context)
        T().SSL_CTX_free(session->context);
    delete session;
}

// Creates the connection and its two memory buffers and attaches the session.
int AttachConnection(TlsSession* session)
{
    session->connection = T().SSL_new(session->context);
    if (!session->connection)
        return TLS_E_OUT_OF_MEMORY;
    session->received = T().BIO_new(T().BIO_s_mem());
    session->outgoing = T().BIO_new(T().BIO_s_mem());
    if (!session->received || !session->outgoing)
        return TLS_E_OUT_OF_MEMORY;
    T().SSL_set_bio(session->connection, session->received, session->outgoing);
    if (g.exIndex >= 0)
        T().SSL_set_ex_data(session->connection, g.exIndex, session);
    return TLS_OK;
}

int LoadCredentials(SSL_CTX* context, const void* certificate, uint32_t certificateLength,
                    int certificateKind, const void* key, uint32_t keyLength, int keyKind,
                    const char* password, uint32_t flags)
{
    if (flags & TLS_FLAG_UNSUPPORTED_MODE)
        return TLS_E_NOT_SUPPORTED;
    if (!certificate || certificateLength == 0)
        return TLS_E_INVALID_ARGUMENT;
    switch (certificateKind)
    {
        case TLS_CERT_DER:
        case TLS_CERT_DER_ALT:
            if (T().SSL_CTX_use_certificate_ASN1(context, static_cast<int>(certificateLength),
                                                 static_cast<const unsigned char*>(certificate)) != 1)
                return TLS_E_CERTIFICATE;
            break;
        case TLS_CERT_PEM:
        {
            BIO* bio = T().BIO_new_mem_buf(certificate, static_cast<int>(certificateLength));
            if (!bio)
                return TLS_E_OUT_OF_MEMORY;
            X509* x509 = T().PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            T().BIO_free(bio);
            if (!x509)
                return TLS_E_CERTIFICATE;
            const int used = T().SSL_CTX_use_certificate(context, x509);
            T().X509_free(x509);
            if (used != 1)
                return TLS_E_CERTIFICATE;
            break;
        }
        case TLS_CERT_PKCS12:
        {
            BIO* bio = T().BIO_new_mem_buf(certificate, static_cast<int>(certificateLength));
            if (!bio)
                return TLS_E_OUT_OF_MEMORY;
            PKCS12* p12 = T().d2i_PKCS12_bio(bio, nullptr);
            T().BIO_free(bio);
            if (!p12)
                return TLS_E_CERTIFICATE;
            EVP_PKEY* privateKey = nullptr;
            X509* x509 = nullptr;
            STACK_OF(X509)* authorities = nullptr;
            const int parsed =
                T().PKCS12_parse(p12, password ? password : "", &privateKey, &x509, &authorities);
            T().PKCS12_free(p12);
            int code = TLS_OK;
            if (parsed != 1 || !x509 || T().SSL_CTX_use_certificate(context, x509) != 1 ||
                (privateKey && T().SSL_CTX_use_PrivateKey(context, privateKey) != 1))
                code = TLS_E_CERTIFICATE;
            if (x509)
                T().X509_free(x509);
            if (privateKey)
                T().EVP_PKEY_free(privateKey);
            if (authorities)
            {
                OPENSSL_STACK* stack = reinterpret_cast<OPENSSL_STACK*>(authorities);
                const int count = T().StackNum(stack);
                for (int i = 0; i < count; ++i)
                {
                    X509* authority = static_cast<X509*>(T().StackValue(stack, i));
                    // The context owns a chain certificate once added.
                    if (code == TLS_OK && T().SSL_CTX_ctrl(context, kCtrlExtraChainCert, 0, authority) == 1)
                        continue;
                    T().X509_free(authority);
                }
                T().StackFree(stack);
            }
            if (code != TLS_OK)
                return code;
            break;
        }
        default:
            return TLS_E_CERTIFICATE;
    }
    if (!key || keyLength == 0)
        return keyKind == TLS_KEY_NONE ? TLS_OK : TLS_E_INVALID_ARGUMENT;
    switch (keyKind)
    {
        case TLS_KEY_NONE:
            return TLS_OK;
        case TLS_KEY_DER_RSA:
        case TLS_KEY_DER_EC:
            if (T().SSL_CTX_use_PrivateKey_ASN1(keyKind == TLS_KEY_DER_RSA ? 6 : 408, context,
                                                static_cast<const unsigned char*>(key),
                                                static_cast<long>(keyLength)) != 1)
                return TLS_E_CERTIFICATE;
            return TLS_OK;
        case TLS_KEY_PEM:
        case TLS_KEY_PEM_ALT:
        {
            BIO* bio = T().BIO_new_mem_buf(key, static_cast<int>(keyLength));
            if (!bio)
                return TLS_E_OUT_OF_MEMORY;
            EVP_PKEY* privateKey = T().PEM_read_bio_PrivateKey(bio, nullptr, nullptr,
                                                               const_cast<char*>(password ? password : ""));
            T().BIO_free(bio);
            if (!privateKey)
                return TLS_E_CERTIFICATE;
            const int used = T().SSL_CTX_use_PrivateKey(context, privateKey);
            T().EVP_PKEY_free(privateKey);
            return used == 1 ? TLS_OK : TLS_E_CERTIFICATE;
        }
        default:
            return TLS_E_CERTIFICATE;
    }
}

int CreateContextFromPolicy(const Brix::Tls::TlsPolicy& policy, uint32_t callerFlags, uint32_t effective,
                            TlsContext** out)
{
    uint64_t options = 0;
    const SSL_METHOD* method = SelectMethod(effective, &options);
    if (!method)
        return TLS_E_NOT_SUPPORTED;
    SSL_CTX* library = T().SSL_CTX_new(method);
    if (!library)
        return TLS_E_OUT_OF_MEMORY;
    const bool old =
        (effective & (TLS_FLAG_SSL2 | TLS_FLAG_SSL3 | TLS_FLAG_TLS10 | TLS_FLAG_TLS11 | TLS_FLAG_TLS12)) != 0;
    const bool tls13 = (effective & TLS_FLAG_TLS13) != 0;
    bool cipherListFailed = false;
    if (old && T().SSL_CTX_set_cipher_list(library, policy.cipherList) != 1)
    {
        if (!tls13)
        {
            T().SSL_CTX_free(library);
            return TLS_E_NOT_SUPPORTED;
        }
        cipherListFailed = true;
    }
    if (tls13)
    {
        std::string suites;
        for (const char* suite : policy.suites)
        {
            if (!suite)
                break;
            if (!suites.empty())
                suites += ':';
            suites += suite;
        }
        const bool set = !suites.empty() && T().SSL_CTX_set_ciphersuites &&
                         T().SSL_CTX_set_ciphersuites(library, suites.c_str()) == 1;
        if (!set)
        {
            if (cipherListFailed || !old)
            {
                T().SSL_CTX_free(library);
                return TLS_E_NOT_SUPPORTED;
            }
            options |= kNoTls13;
        }
        else if (cipherListFailed)
            options |= kOnlyTls13;
    }
    TlsContext* context = new (std::nothrow) TlsContext;
    if (!context)
    {
        T().SSL_CTX_free(library);
        return TLS_E_OUT_OF_MEMORY;
    }
    context->library = library;
    context->flags = callerFlags;
    ApplyOptions(library, options);
    if (T().SSL_CTX_set_alpn_select_cb)
        T().SSL_CTX_set_alpn_select_cb(library, AlpnSelectCallback, nullptr);
    InstallContextCallbacks(library);
    T().SSL_CTX_ctrl(library, kCtrlSetSessCacheMode,
                     (effective & TLS_FLAG_SESSION_CACHE) ? kCacheModeClient : 0, nullptr);
    T().SSL_CTX_sess_set_new_cb(library, CacheNewSession);
    *out = context;
    return TLS_OK;
}

int CreateWithCertificate(const Brix::Tls::TlsPolicy& policy, uint32_t callerFlags, uint32_t effective,
                          const void* certificate, uint32_t certificateLength, int certificateKind,
                          const void* key, uint32_t keyLength, int keyKind, const char* password,
                          TlsContext** out)
{
    TlsContext* context = nullptr;
    int code = CreateContextFromPolicy(policy, callerFlags, effective, &context);
    if (code != TLS_OK)
        return code;
    code = LoadCredentials(context->library, certificate, certificateLength, certificateKind, key, keyLength,
                           keyKind, password, callerFlags);
    if (code != TLS_OK)
    {
        TlsContextFree(context);
        return code;
    }
    *out = context;
    return TLS_OK;
}
}  // namespace

extern "C"
{
    int TlsInitialize(TlsAllocateFunction allocate, TlsReallocateFunction reallocate, TlsFreeFunction free)
    {
        if (g.initializer)
            return TLS_OK;
        std::unique_ptr<Initializer> created;
        const bool memory = allocate && reallocate && free;
        if (memory)
        {
            g.allocate = allocate;
            g.reallocate = reallocate;
            g.free = free;
        }
        Initializer::SetSessionCacheReset(TlsSessionCacheClear);
        int code;
        try
        {
            code = Initializer::Create(created, memory ? AllocateAdapter : nullptr,
                                       memory ? ReallocateAdapter : nullptr, memory ? FreeAdapter : nullptr);
        }
        catch (const std::exception&)
        {
            code = -1;
        }
        if (code != 0)
        {
            created.reset();
            if (code == Shared::Library::OpenSSL::kInitializeOutOfMemory)
                return TLS_E_OUT_OF_MEMORY;
            if (code == Shared::Library::OpenSSL::kInitializeFunctionMissing ||
                code == Shared::Library::OpenSSL::kInitializeLibraryMissing)
                return TLS_E_LIBRARY_MISSING;
            return TLS_E_FAILED;
        }
        g.sslLibrary = created->GetSslLibrary();
        g.table = &created->GetFunctions();
        g_cache.table = g.table;
        if (T().CRYPTO_get_ex_new_index)
            g.exIndex = T().CRYPTO_get_ex_new_index(0, 0, nullptr, nullptr, nullptr, nullptr);
        else if (T().SSL_get_ex_new_index)
            g.exIndex = T().SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        else
            g.exIndex = -1;
        g.initializer = std::move(created);
        DH* fallback = nullptr;
        if (T().DH_set0_pqg)
        {
            fallback = T().DH_new();
            if (fallback)
            {
                static const unsigned char generator = 2;
                BIGNUM* p = T().BN_bin2bn(kFallbackPrime, sizeof(kFallbackPrime), nullptr);
                BIGNUM* gen = T().BN_bin2bn(&generator, 1, nullptr);
                if (!p || !gen || T().DH_set0_pqg(fallback, p, nullptr, gen) != 1)
                {
                    // BN_free is not bound: the numbers are handed to the DH
                    // object only on success, otherwise they leak (memory only).
                    T().DH_free(fallback);
                    fallback = nullptr;
                }
            }
        }
        if (g.fallbackDh && g.freeDh)
            g.freeDh(g.fallbackDh);
        g.fallbackDh = fallback;
        g.freeDh = T().DH_free;
        return TLS_OK;
    }

    int TlsInitializeDefault(void)
    {
        return TlsInitialize(nullptr, nullptr, nullptr);
    }

    void TlsShutdown(void)
    {
        if (!g.initializer)
            return;
        if (g.fallbackDh && g.freeDh)
            g.freeDh(g.fallbackDh);
        g.fallbackDh = nullptr;
        TlsSessionCacheClear();
        g.table = nullptr;
        g_cache.table = nullptr;
        g.sslLibrary = nullptr;
        g.exIndex = -1;
        g.initializer.reset();
    }

    int TlsIsInitialized(void)
    {
        return g.table != nullptr;
    }

    int TlsUnsupported(void)
    {
        return TLS_E_NOT_SUPPORTED;
    }

    void TlsSessionCacheClear(void)
    {
        g_cache.Clear();
    }

    uint32_t TlsPolicyHash(const char* name)
    {
        uint32_t hash = 0x811C9DC5u;
        for (const char* p = name; *p; ++p)
        {
            hash *= 16777619u;
            hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        }
        return hash;
    }

    int TlsContextCreateFromText(const char* policyName, uint32_t flags, TlsContext** out)
    {
        if (!out)
            return TLS_E_INVALID_ARGUMENT;
        *out = nullptr;
        if (!g.table)
            return TLS_E_LIBRARY_MISSING;
        const Brix::Tls::TlsPolicy* policy;
        uint32_t effective = flags;
        if (policyName)
        {
            if (flags & TLS_FLAG_PROTOCOLS)
                return TLS_E_INVALID_ARGUMENT;
            policy = Brix::Tls::FindTlsPolicy(TlsPolicyHash(policyName));
            if (!policy)
                return TLS_E_INVALID_ARGUMENT;
            effective |= Brix::Tls::TlsPolicyProtocols(*policy);
        }
        else
        {
            if (!(flags & TLS_FLAG_PROTOCOLS))
                return TLS_E_INVALID_ARGUMENT;
            policy = Brix::Tls::FindTlsPolicy(TlsPolicyHash("Default"));
        }
        return CreateContextFromPolicy(*policy, flags, effective, out);
    }

    int TlsContextCreate(const void* certificate, uint32_t certificateLength, int certificateKind,
                         const void* key, uint32_t keyLength, int keyKind, const char* password, void*,
                         uint32_t flags, TlsContext** out)
    {
        if (!out)
            return TLS_E_INVALID_ARGUMENT;
        *out = nullptr;
        if (!g.table)
            return TLS_E_LIBRARY_MISSING;
        if (!(flags & TLS_FLAG_PROTOCOLS))
            return TLS_E_INVALID_ARGUMENT;
        const Brix::Tls::TlsPolicy* policy = Brix::Tls::FindTlsPolicy(TlsPolicyHash("Default"));
        return CreateWithCertificate(*policy, flags, flags, certificate, certificateLength, certificateKind,
                                     key, keyLength, keyKind, password, out);
    }

    int TlsContextCreateFromTextWithCertificate(const void* certificate, uint32_t certificateLength,
                                                int certificateKind, const void* key, uint32_t keyLength,
                                                int keyKind, const char* password, const char* policyName,
                                                uint32_t flags, TlsContext** out)
    {
        if (!out)
            return TLS_E_INVALID_ARGUMENT;
        *out = nullptr;
        if (!policyName)
            return TLS_E_INVALID_ARGUMENT;
        if (!g.table)
            return TLS_E_LIBRARY_MISSING;
        if (flags & TLS_FLAG_PROTOCOLS)
            return TLS_E_INVALID_ARGUMENT;
        const Brix::Tls::TlsPolicy* policy = Brix::Tls::FindTlsPolicy(TlsPolicyHash(policyName));
        if (!policy)
            return TLS_E_INVALID_ARGUMENT;
        return CreateWithCertificate(*policy, flags, flags | Brix::Tls::TlsPolicyProtocols(*policy),
                                     certificate, certificateLength, certificateKind, key, keyLength, keyKind,
                                     password, out);
    }

    void TlsContextFree(TlsContext* context)
    {
        if (!context)
            return;
        if (context->library && g.table)
            T().SSL_CTX_free(context->library);
        delete context;
    }

    int TlsSessionCreate(const char* serverName, const void*, TlsContext* context, void* reserved,
                         uint32_t flags, TlsVerifyHook verifyHook, void* verifyContext, TlsSession** out,
                         int* detail)
    {
        if (detail)
            *detail = 0;
        if (!out)
            return TLS_E_INVALID_ARGUMENT;
        *out = nullptr;
        if (flags & TLS_FLAG_UNSUPPORTED_MODE)
            return TLS_E_NOT_SUPPORTED;
        if (!g.table)
            return TLS_E_LIBRARY_MISSING;
        if (reserved && !context)
            return TLS_E_NOT_SUPPORTED;
        TlsSession* session = new (std::nothrow) TlsSession;
        if (!session)
            return TLS_E_OUT_OF_MEMORY;
        if (context)
        {
            if (context->flags != flags)
            {
                delete session;
                return TLS_E_FLAGS_DIFFER;
            }
            session->context = context->library;
        }
        else
        {
            uint64_t options = 0;
            const SSL_METHOD* method = SelectMethod(flags, &options);
            if (!method)
            {
                delete session;
                return TLS_E_NOT_SUPPORTED;
            }
            session->context = T().SSL_CTX_new(method);
            if (!session->context)
            {
                delete session;
                return TLS_E_OUT_OF_MEMORY;
            }
            session->ownsContext = true;
            ApplyOptions(session->context, options | kLegacyConnectNoEtm);
        }
        SSL_CTX* library = session->context;
        if ((flags & TLS_FLAG_NO_CLIENT_CERTIFICATE) && T().SSL_CTX_set_client_cert_cb)
            T().SSL_CTX_set_client_cert_cb(library, NoClientCertificateCallback);
        InstallContextCallbacks(library);
        if (flags & TLS_FLAG_SESSION_CACHE)
            T().SSL_CTX_ctrl(library, kCtrlSetSessCacheMode, kCacheModeClient, nullptr);
        T().SSL_CTX_sess_set_new_cb(library, CacheNewSession);
        // Without a hook of the caller's own the server's chain is checked
        // against the trust store and the server name; without a name the
        // check fails. TlsAcceptAnyCertificate is the explicit opt-out.
        if (!verifyHook)
        {
            try
            {
                session->verifyHost = serverName ? serverName : "";
            }
            catch (const std::bad_alloc&)
            {
                FreeSessionParts(session);
                return TLS_E_OUT_OF_MEMORY;
            }
            verifyHook = TlsDefaultVerify;
            verifyContext = session->verifyHost.data();
        }
        session->verifyHook = verifyHook;
        session->verifyContext = verifyContext;
        T().SSL_CTX_set_verify(library, SSL_VERIFY_PEER, nullptr);
        T().SSL_CTX_set_cert_verify_callback(library, VerifyCallback, nullptr);
        int code = AttachConnection(session);
        if (code == TLS_OK && serverName)
        {
            T().SSL_ctrl(session->connection, kCtrlSetTlsextHostname, 0, const_cast<char*>(serverName));
            CacheResumeSession(session->connection);
        }
        if (code != TLS_OK)
        {
            FreeSessionParts(session);
            return code;
        }
        *out = session;
        return TLS_OK;
    }

    int TlsServerSessionCreate(TlsContext* context, TlsVerifyHook verifyHook, void* verifyContext,
                               TlsSession** out, int* detail)
    {
        if (detail)
            *detail = 0;
        if (!out)
            return TLS_E_INVALID_ARGUMENT;
        *out = nullptr;
        if (!context)
            return TLS_E_NO_CERTIFICATE;
        if (!g.table)
            return TLS_E_LIBRARY_MISSING;
        if (T().SSL_CTX_get0_certificate && !T().SSL_CTX_get0_certificate(context->library))
            return TLS_E_NO_CERTIFICATE;
        TlsSession* session = new (std::nothrow) TlsSession;
        if (!session)
            return TLS_E_OUT_OF_MEMORY;
        session->context = context->library;
        if (verifyHook && (context->flags & TLS_FLAG_REQUEST_CLIENT_CERTIFICATE))
        {
            session->verifyHook = verifyHook;
            session->verifyContext = verifyContext;
            const int mode = (context->flags & TLS_FLAG_CLIENT_CERTIFICATE_OPTIONAL)
                                 ? SSL_VERIFY_PEER
                                 : (SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT);
            T().SSL_CTX_set_verify(context->library, mode, nullptr);
            T().SSL_CTX_set_cert_verify_callback(context->library, VerifyCallback, nullptr);
        }
        const int code = AttachConnection(session);
        if (code != TLS_OK)
        {
            FreeSessionParts(session);
            return code;
        }
        if (!(context->flags & TLS_FLAG_NO_DH_GENERATION))
        {
            try
            {
                g.initializer->StartDhGeneration();
            }
            catch (const std::exception&)
            {
                // The fallback parameters serve when no generation can run.
            }
        }
        DH* parameters = g.initializer->GetDhParameters();
        if (!parameters)
            parameters = g.fallbackDh;
        if (parameters)
            T().SSL_ctrl(session->connection, kCtrlSetTmpDh, 0, parameters);
        session->server = true;
        session->protocols = &context->protocols;
        session->copied[0] = context->copied[0];
        session->copied[1] = context->copied[1];
        *out = session;
        return TLS_OK;
    }

    void TlsSessionFree(TlsSession* session)
    {
        if (!session)
            return;
        if (g.initializer)
            g.initializer->PurgeThreadErrorStates(false);
        FreeSessionParts(session);
    }

    void TlsSessionSetHooks(TlsSession* session, TlsLogHook log, void* logContext, TlsTraceHook trace,
                            void* traceContext, TlsKeyLogHook keyLog, void* keyLogContext)
    {
        if (!session)
            return;
        session->logHook = log;
        session->logContext = logContext;
        session->traceHook = trace;
        session->traceContext = traceContext;
        session->keyLogHook = keyLog;
        session->keyLogContext = keyLogContext;
    }

    int TlsHandshakeInProgress(TlsSession* session)
    {
        return HandshakeInProgress(session) ? 1 : 0;
    }

    int TlsStartHandshake(TlsSession* session)
    {
        if (!session)
            return TLS_E_INVALID_ARGUMENT;
        if (session->server)
        {
            T().SSL_set_accept_state(session->connection);
            return TLS_OK;
        }
        T().SSL_set_connect_state(session->connection);
        char none = 0;
        const int value = T().SSL_write(session->connection, &none, 0);
        return MapResult(session, value, true);
    }

    size_t TlsHasOutgoing(TlsSession* session)
    {
        if (!session || !session->outgoing)
            return 0;
        return T().BIO_ctrl_pending(session->outgoing);
    }

    int TlsReadOutgoing(TlsSession* session, void* buffer, size_t* length)
    {
        if (!session || !buffer || !length)
        {
            if (length)
                *length = 0;
            return TLS_E_INVALID_ARGUMENT;
        }
        const size_t wanted = *length > 0x7FFFFFFF ? 0x7FFFFFFF : *length;
        const int read = T().BIO_read(session->outgoing, buffer, static_cast<int>(wanted));
        if (read < 0)
        {
            *length = 0;
            return TLS_E_FAILED;
        }
        *length = static_cast<size_t>(read);
        return TLS_OK;
    }

    size_t TlsPendingPlaintext(TlsSession* session)
    {
        if (!session || !session->connection)
            return 0;
        char byte;
        T().SSL_peek(session->connection, &byte, 1);
        const int pending = T().SSL_pending(session->connection);
        return pending > 0 ? static_cast<size_t>(pending) : 0;
    }

    int TlsReadPlaintext(TlsSession* session, void* buffer, size_t* length)
    {
        if (!session || !buffer || !length)
        {
            if (length)
                *length = 0;
            return TLS_E_INVALID_ARGUMENT;
        }
        const size_t wanted = *length > 0x7FFFFFFF ? 0x7FFFFFFF : *length;
        const bool wasInHandshake = HandshakeInProgress(session);
        const int read = T().SSL_read(session->connection, buffer, static_cast<int>(wanted));
        if (read > 0)
        {
            *length = static_cast<size_t>(read);
            return TLS_OK;
        }
        *length = 0;
        const int code = MapResult(session, read, wasInHandshake);
        return code == TLS_OK ? TLS_E_FAILED : code;
    }

    int TlsWritePlaintext(TlsSession* session, const void* data, size_t length)
    {
        if (!session || !data)
            return TLS_E_INVALID_ARGUMENT;
        if (g.initializer)
            g.initializer->TouchCurrentThread();
        const int written = T().SSL_write(session->connection, data, static_cast<int>(length));
        return written > 0 || (written == 0 && length == 0) ? TLS_OK : TLS_E_WRITE_FAILED;
    }

    int TlsWriteIncoming(TlsSession* session, const void* data, size_t length)
    {
        if (!session || !data)
            return TLS_E_INVALID_ARGUMENT;
        if (g.initializer)
            g.initializer->TouchCurrentThread();
        const bool wasInHandshake = HandshakeInProgress(session);
        if (T().BIO_write(session->received, data, static_cast<int>(length)) < 0)
            return TLS_E_FEED_FAILED;
        T().ERR_clear_error();
        char none = 0;
        const int value = T().SSL_read(session->connection, &none, 0);
        return MapResult(session, value, wasInHandshake);
    }

    int TlsRenegotiate(TlsSession* session)
    {
        if (!session)
            return TLS_E_INVALID_ARGUMENT;
        if (HandshakeInProgress(session))
            return TLS_OK;
        if (T().SSL_renegotiate(session->connection) == 0 ||
            T().SSL_renegotiate_pending(session->connection) == 0)
            return TLS_E_FAILED;
        const int value = T().SSL_do_handshake(session->connection);
        if (value > 0)
            return TLS_OK;
        const int error = T().SSL_get_error(session->connection, value);
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? TLS_OK : TLS_E_FAILED;
    }

    int TlsSendCloseNotify(TlsSession* session)
    {
        if (!session)
            return TLS_E_INVALID_ARGUMENT;
        return T().SSL_shutdown(session->connection) < 0 ? TLS_E_FAILED : TLS_OK;
    }

    int TlsPeerClosed(TlsSession* session)
    {
        if (!session || !session->connection)
            return 0;
        return (T().SSL_get_shutdown(session->connection) & kReceivedShutdown) ? 1 : 0;
    }

    int TlsGetProperty(TlsSession* session, int kind, void* buffer, size_t* length)
    {
        if (!session || !length)
            return TLS_E_INVALID_ARGUMENT;
        const size_t size = *length;
        *length = 0;
        if (kind > 11 || kind <= 0)
            return TLS_E_INVALID_ARGUMENT;
        switch (kind)
        {
            case TLS_PROPERTY_PEER_CERTIFICATE:
            {
                X509* peer = T().PeerCertificate(session->connection);
                if (!peer)
                    return TLS_E_FAILED;
                const int der = T().i2d_X509(peer, nullptr);
                if (der <= 0)
                {
                    T().X509_free(peer);
                    return TLS_E_FAILED;
                }
                *length = static_cast<size_t>(der);
                int code = TLS_OK;
                if (buffer)
                {
                    if (size < static_cast<size_t>(der))
                        code = TLS_E_BUFFER_TOO_SMALL;
                    else
                    {
                        unsigned char* cursor = static_cast<unsigned char*>(buffer);
                        T().i2d_X509(peer, &cursor);
                    }
                }
                T().X509_free(peer);
                return code;
            }
            case TLS_PROPERTY_ALPN:
            {
                if (!T().SSL_get0_alpn_selected)
                    return TLS_E_NOT_SUPPORTED;
                *length = 16;
                if (size < 16 || !buffer)
                    return TLS_E_BUFFER_TOO_SMALL;
                if (!session->connection)
                    return TLS_E_FAILED;
                const unsigned char* data = nullptr;
                unsigned int count = 0;
                T().SSL_get0_alpn_selected(session->connection, &data, &count);
                memcpy(buffer, &data, sizeof(data));
                const uint64_t wide = count;
                memcpy(static_cast<char*>(buffer) + 8, &wide, sizeof(wide));
                return TLS_OK;
            }
            case 7:
            case 8:
            case 9:
            case 10:
            {
                *length = 1;
                if (!buffer || size < 1)
                    return TLS_E_BUFFER_TOO_SMALL;
                uint8_t value = 1;
                if (kind >= 8)
                    value = session->values[kind - 8];
                if (kind >= 9 && value >= 0x80)
                    return TLS_E_FAILED;
                *static_cast<uint8_t*>(buffer) = value;
                return TLS_OK;
            }
            case 11:
                *length = 2;
                return size == 2 ? TLS_E_NOT_SUPPORTED : TLS_E_BUFFER_TOO_SMALL;
            default:
                return TLS_E_NOT_SUPPORTED;
        }
    }
}

namespace Brix::Tls
{
const Shared::Library::OpenSSL::FunctionTable* BoundFunctions()
{
    return g.table;
}

PlatformLibrary* BoundSslLibrary()
{
    return g.sslLibrary;
}
}  // namespace Brix::Tls
