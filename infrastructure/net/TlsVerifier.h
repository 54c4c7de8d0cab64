#pragma once
// The default certificate verification of client connections: the peer's
// chain must lead to a certificate of the trust store, the leaf must be
// issued for the host name (or IP address) the connection asked for and allow
// server authentication. Client sessions created without a verifier of their
// own get this one; TlsAcceptAnyCertificate is the explicit way to turn
// verification off.
#include "infrastructure/net/TlsEngine.h"

#ifdef __cplusplus
extern "C"
{
#endif

    /// The trust store: a PEM file and/or a directory of hashed certificates.
    /// Both null (the start-up state) selects the library's default locations,
    /// which honour SSL_CERT_FILE and SSL_CERT_DIR.
    void TlsSetTrustLocations(const char* file, const char* directory);

    /// A TlsVerifyHook whose context is the zero-terminated host name or
    /// numeric address that the connection asked for. 0 accepts the chain.
    int TLS_HOOK_CALL TlsDefaultVerify(const void* chain, uint32_t length, void* hostName, int reserved);

    /// The named opt-out of verification: a TlsVerifyHook that accepts every
    /// chain. Only for peers that are authenticated some other way.
    int TLS_HOOK_CALL TlsAcceptAnyCertificate(const void* chain, uint32_t length, void* context,
                                              int reserved);

#ifdef __cplusplus
}
#endif
