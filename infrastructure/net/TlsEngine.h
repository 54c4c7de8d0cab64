#pragma once
// TLS over memory buffers. The caller owns the transport: it feeds received
// encrypted bytes into a session, takes the encrypted bytes the session wants
// sent, and writes and reads plaintext. Every OpenSSL call goes through the
// process-wide run-time binding, so nothing here links libssl or libcrypto.
// C-style interface: every operation returns 0 or one of the codes below and
// nothing throws across it.
#include <stddef.h>
#include <stdint.h>

/// Hooks may belong to native modules, so they are called with the Microsoft
/// x64 calling convention.
#define TLS_HOOK_CALL __attribute__((ms_abi))

#ifdef __cplusplus
extern "C"
{
#endif

    enum TlsResult
    {
        TLS_OK = 0,
        TLS_RENEGOTIATION_STARTED = 1,
        TLS_E_FAILED = 200,
        TLS_E_NOT_SUPPORTED = 201,
        TLS_E_INVALID_ARGUMENT = 202,
        TLS_E_CERTIFICATE = 203,
        TLS_E_OUT_OF_MEMORY = 204,
        TLS_E_NO_CERTIFICATE = 205,
        TLS_E_WRITE_FAILED = 207,
        TLS_E_FEED_FAILED = 208,
        TLS_E_NEED_MORE_DATA = 209,
        TLS_E_LIBRARY_MISSING = 210,
        TLS_E_BUFFER_TOO_SMALL = 211,
        TLS_E_FLAGS_DIFFER = 212
    };

    /// Bits of the TLS flag word given to context and session creation.
    enum TlsFlag
    {
        TLS_FLAG_SSL2 = 0x01,
        TLS_FLAG_SSL3 = 0x02,
        TLS_FLAG_TLS10 = 0x04,
        TLS_FLAG_TLS11 = 0x08,
        TLS_FLAG_TLS12 = 0x10,
        TLS_FLAG_TLS13 = 0x20,
        TLS_FLAG_PROTOCOLS = 0x3F,
        TLS_FLAG_SESSION_CACHE = 0x100,
        TLS_FLAG_UNSUPPORTED_MODE = 0x200,
        TLS_FLAG_REQUEST_CLIENT_CERTIFICATE = 0x400,
        TLS_FLAG_CLIENT_CERTIFICATE_OPTIONAL = 0x800,
        TLS_FLAG_NO_CLIENT_CERTIFICATE = 0x1000,
        TLS_FLAG_NO_DH_GENERATION = 0x4000
    };

    /// Certificate and key kinds of the credential loaders.
    enum TlsCredentialKind
    {
        TLS_CERT_DER = 0,
        TLS_CERT_PEM = 1,
        TLS_CERT_PKCS12 = 2,
        TLS_CERT_DER_ALT = 3,
        TLS_KEY_NONE = 0,
        TLS_KEY_PEM = 1,
        TLS_KEY_PEM_ALT = 2,
        TLS_KEY_DER_RSA = 3,
        TLS_KEY_DER_EC = 4
    };

    /// Kinds of TlsGetProperty.
    enum TlsPropertyKind
    {
        TLS_PROPERTY_PEER_CERTIFICATE = 1,
        TLS_PROPERTY_ALPN = 6
    };

    typedef struct TlsContext TlsContext;
    typedef struct TlsSession TlsSession;

    /// Certificate verification: the peer's chain as entries of a 32-bit
    /// little-endian length and that many DER bytes, leaf first. 0 accepts.
    typedef int(TLS_HOOK_CALL* TlsVerifyHook)(const void* chain, uint32_t length, void* context,
                                              int reserved);
    /// Log lines, printf style.
    typedef void(TLS_HOOK_CALL* TlsLogHook)(void* context, const char* format,
                                            __builtin_ms_va_list arguments);
    /// Handshake, alert and change-cipher-spec records: sent is 1 or 0.
    typedef void(TLS_HOOK_CALL* TlsTraceHook)(void* context, int sent, int contentType, const void* data,
                                              size_t length);
    typedef void(TLS_HOOK_CALL* TlsKeyLogHook)(void* context, const char* line);

    typedef void*(TLS_HOOK_CALL* TlsAllocateFunction)(size_t size);
    typedef void*(TLS_HOOK_CALL* TlsReallocateFunction)(void* pointer, size_t size);
    typedef void(TLS_HOOK_CALL* TlsFreeFunction)(void* pointer);

    // Set-up and shutdown.
    int TlsInitialize(TlsAllocateFunction allocate, TlsReallocateFunction reallocate, TlsFreeFunction free);
    int TlsInitializeDefault(void);
    void TlsShutdown(void);
    int TlsIsInitialized(void);
    /// An operation this engine does not offer; always 201.
    int TlsUnsupported(void);
    void TlsSessionCacheClear(void);

    // Contexts.
    int TlsContextCreateFromText(const char* policyName, uint32_t flags, TlsContext** out);
    int TlsContextCreate(const void* certificate, uint32_t certificateLength, int certificateKind,
                         const void* key, uint32_t keyLength, int keyKind, const char* password,
                         void* reserved, uint32_t flags, TlsContext** out);
    int TlsContextCreateFromTextWithCertificate(const void* certificate, uint32_t certificateLength,
                                                int certificateKind, const void* key, uint32_t keyLength,
                                                int keyKind, const char* password, const char* policyName,
                                                uint32_t flags, TlsContext** out);
    void TlsContextFree(TlsContext* context);

    // Sessions.
    /// A client session. Without a verifyHook the server's chain is checked
    /// against the trust store and serverName (TlsDefaultVerify of
    /// TlsVerifier.h), and the handshake fails when it does not pass or no
    /// name is given; TlsAcceptAnyCertificate as the hook turns that off.
    int TlsSessionCreate(const char* serverName, const void* address, TlsContext* context, void* reserved,
                         uint32_t flags, TlsVerifyHook verifyHook, void* verifyContext, TlsSession** out,
                         int* detail);
    int TlsServerSessionCreate(TlsContext* context, TlsVerifyHook verifyHook, void* verifyContext,
                               TlsSession** out, int* detail);
    void TlsSessionFree(TlsSession* session);
    /// The session's log, trace and key-log hooks (each may be null).
    void TlsSessionSetHooks(TlsSession* session, TlsLogHook log, void* logContext, TlsTraceHook trace,
                            void* traceContext, TlsKeyLogHook keyLog, void* keyLogContext);
    int TlsHandshakeInProgress(TlsSession* session);
    int TlsStartHandshake(TlsSession* session);
    size_t TlsHasOutgoing(TlsSession* session);
    int TlsReadOutgoing(TlsSession* session, void* buffer, size_t* length);
    size_t TlsPendingPlaintext(TlsSession* session);
    int TlsReadPlaintext(TlsSession* session, void* buffer, size_t* length);
    int TlsWritePlaintext(TlsSession* session, const void* data, size_t length);
    int TlsWriteIncoming(TlsSession* session, const void* data, size_t length);
    int TlsRenegotiate(TlsSession* session);
    int TlsSendCloseNotify(TlsSession* session);
    int TlsPeerClosed(TlsSession* session);
    int TlsGetProperty(TlsSession* session, int kind, void* buffer, size_t* length);
    /// The application protocols (ALPN) of a session, in the wire form:
    /// entries of a length byte and that many name bytes. A client offers
    /// them in its hello; a server picks the first of them that the client
    /// offers. Set before the handshake starts.
    int TlsSessionSetApplicationProtocols(TlsSession* session, const void* protocols, size_t length);

    /// 32-bit FNV-1 hash of a policy name (bytes as signed chars).
    uint32_t TlsPolicyHash(const char* name);

#ifdef __cplusplus
}
#endif
