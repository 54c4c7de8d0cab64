/*
 * Builds library contexts from a set of protocol versions, a cipher policy and optional
 * credentials. The exported creators check their arguments, find the policy by the hash of its
 * name and work out the effective flags. CreateContextFromPolicy then makes and configures the
 * context, and CreateWithCertificate loads credentials into it or frees it again. Creation is
 * refused until the engine is initialised, because the library calls go through its bound table.
 * The caller releases the result with TlsContextFree.
 */
#include "infrastructure/net/TlsEngine.h"

#include "infrastructure/net/TlsInternal.h"
#include "infrastructure/net/TlsPolicyTable.h"

#include <string.h>

#include <new>
#include <string>
#include <vector>

namespace Brix::Tls
{
void ApplyOptions(SSL_CTX* context, uint64_t options)
{
    if (!options)
        return;
    // A library without the options function takes the same bits through the general control call.
    if (T().SetOptions)
        T().SetOptions(context, options);
    else
        T().SSL_CTX_ctrl(context, kCtrlOptions, static_cast<long>(options), nullptr);
}

// The method and the options that disable every version missing from the set.
const SSL_METHOD* SelectMethod(uint32_t protocols, uint64_t* options)
{
    *options = 0;
    // The options are exclusions, one bit for each version that was not asked for. TLS 1.2 with
    // TLS 1.3 (0x30) gives kNoSsl2, kNoSsl3, kNoTls10 and kNoTls11, together 0x17000000.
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
    // SSL 2.0 gets its own method only when it is the sole version requested. Other sets use the
    // general method, narrowed by the options; a null result makes the caller report
    // TLS_E_NOT_SUPPORTED.
    if ((protocols & TLS_FLAG_PROTOCOLS) == TLS_FLAG_SSL2 && T().SSLv2_method)
        return T().SSLv2_method();
    return T().Method ? T().Method() : nullptr;
}
}  // namespace Brix::Tls

using namespace Brix::Tls;

namespace
{
// Loads the certificate first and the separate key second. A PKCS#12 bundle can bring its own key,
// so the key may then be left out with TLS_KEY_NONE; the same combination after a DER or PEM
// certificate also succeeds and leaves the context without a key. A failure may leave the context
// partly loaded, which is why the caller frees it then.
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
            // The context takes its own reference on success, so this one is dropped whether or
            // not the call worked.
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
            // The parsed key, certificate and chain are separate objects owned here. From this
            // point a failure is only noted in code, so that all of them are released before the
            // function returns.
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
                    // Reached when an earlier step failed or the context refused the certificate;
                    // ownership then stayed here. Freeing an added one as well would release it
                    // twice.
                    T().X509_free(authority);
                }
                // Only the container is freed, because its certificates were handed over or freed
                // one by one above.
                T().StackFree(stack);
            }
            if (code != TLS_OK)
                return code;
            break;
        }
        default:
            return TLS_E_CERTIFICATE;
    }
    // Without key bytes only TLS_KEY_NONE is consistent; any other kind announces a key that was
    // not given.
    if (!key || keyLength == 0)
        return keyKind == TLS_KEY_NONE ? TLS_OK : TLS_E_INVALID_ARGUMENT;
    switch (keyKind)
    {
        case TLS_KEY_NONE:
            return TLS_OK;
        case TLS_KEY_DER_RSA:
        case TLS_KEY_DER_EC:
            // 6 and 408 are the library's key type numbers for RSA and EC.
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
            // With no callback given, the library takes the last argument as the passphrase.
            // Keeping it non-null also stops the library from prompting for one on the terminal.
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

// The context remembers callerFlags, while effective, which may include the policy's versions,
// decides protocols, ciphers and caching. The cipher list governs versions up to TLS 1.2 and the
// suites govern TLS 1.3, so when both groups are requested, one may fail and the other still
// carries the context.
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
        // TLS 1.3 can still carry the context if its suites are accepted below. The options then
        // gain kOnlyTls13, whose 0x1F000000 is the sum of the five bits that disable the older
        // versions.
        cipherListFailed = true;
    }
    if (tls13)
    {
        std::string suites;
        for (const char* suite : policy.suites)
        {
            // A null entry ends the policy's suite list early.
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
            // Nothing usable remains if the older versions failed too or were never requested.
            // Otherwise only TLS 1.3 is given up: with 0x30 and refused suites, the context goes
            // on with TLS 1.2 alone.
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
    // The options are applied only now because the cipher steps above may have added version bits
    // to them.
    ApplyOptions(library, options);
    if (T().SSL_CTX_set_alpn_select_cb)
        T().SSL_CTX_set_alpn_select_cb(library, AlpnSelectCallback, nullptr);
    InstallContextCallbacks(library);
    // Mode 0 turns session caching off, and the library then has no new sessions to report to the
    // callback set below.
    T().SSL_CTX_ctrl(library, kCtrlSetSessCacheMode,
                     (effective & TLS_FLAG_SESSION_CACHE) ? kCacheModeClient : 0, nullptr);
    T().SSL_CTX_sess_set_new_cb(library, CacheNewSession);
    *out = context;
    return TLS_OK;
}

// Writes the output only after the credentials are loaded, so on failure the caller keeps the null
// that the exported functions stored there. A context that cannot take its credentials is freed
// here.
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
    uint32_t TlsPolicyHash(const char* name)
    {
        // These are the 32-bit FNV offset basis and prime, multiplied before the xor. Bytes from
        // 0x80 up are sign-extended, so 0xE9 is xored as 0xFFFFFFE9; hashes kept for lookup have
        // to be made the same way. An empty name yields the basis itself, and a null name is not
        // accepted.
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
            // Versions come from exactly one source: the policy when it is named, otherwise the
            // flags. Protocol bits beside a name are refused rather than merged.
            if (flags & TLS_FLAG_PROTOCOLS)
                return TLS_E_INVALID_ARGUMENT;
            policy = Brix::Tls::FindTlsPolicy(TlsPolicyHash(policyName));
            if (!policy)
                return TLS_E_INVALID_ARGUMENT;
            // Other caller bits are kept: flags 0x100 with a policy of TLS 1.2 and 1.3 give 0x130,
            // while the context still records 0x100.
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
        // The flags serve as both the caller's and the effective word, since the versions come
        // from them alone and the Default policy supplies just the ciphers.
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
        // The name is mandatory here; TlsContextCreate is the variant that takes its versions from
        // the flags.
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
        // After TlsShutdown the table is null and T() must not be called, so only the record
        // itself is deleted then.
        if (context->library && g.table)
            T().SSL_CTX_free(context->library);
        delete context;
    }
}  // extern "C"
