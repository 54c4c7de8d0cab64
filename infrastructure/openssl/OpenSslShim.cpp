#include "infrastructure/openssl/OpenSslDeclarations.h"

#include "infrastructure/openssl/LazyLibrary.h"

#include <stdlib.h>
#include <string.h>

namespace Brix::Binding
{
namespace
{
constexpr const char* kCryptoCandidates[] = {"libcrypto.so.3", "libcrypto.so.1.1", "libcrypto", nullptr};
constexpr const char* kTlsCandidates[] = {"libssl.so.3", "libssl.so.1.1", "libssl", nullptr};
constinit CLazyLibrary g_crypto{kCryptoCandidates};
constinit CLazyLibrary g_tls{kTlsCandidates};
}  // namespace

CLazyLibrary& OpenSslCryptoLibrary() noexcept
{
    return g_crypto;
}

CLazyLibrary& OpenSslTlsLibrary() noexcept
{
    return g_tls;
}
}  // namespace Brix::Binding

const char* OpenSslVersionText()
{
    if (const char* text = OpenSSL_version(0))
        return text;
    return SSLeay_version(0);
}

// Substitutes for functions that the library lacks. Where a later name has
// an older equivalent, the older stub is called; the small blocks that 1.0.x
// allocated itself come from the process allocator.

static_assert(sizeof(OSSL_PARAM) == 40, "the end marker is 40 zero bytes");

void* Missing_CRYPTO_malloc(size_t num, const char*, int)
{
    return malloc(num);
}

void Missing_CRYPTO_free(void* ptr, const char*, int)
{
    free(ptr);
}

EVP_CIPHER_CTX* Missing_EVP_CIPHER_CTX_new()
{
    return static_cast<EVP_CIPHER_CTX*>(calloc(1, 168));
}

void Missing_EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* c)
{
    free(c);
}

EVP_MD_CTX* Missing_EVP_MD_CTX_new()
{
    return EVP_MD_CTX_create();
}

void Missing_EVP_MD_CTX_free(EVP_MD_CTX* ctx)
{
    EVP_MD_CTX_destroy(ctx);
}

HMAC_CTX* Missing_HMAC_CTX_new()
{
    return static_cast<HMAC_CTX*>(calloc(1, 288));
}

void Missing_HMAC_CTX_free(HMAC_CTX* ctx)
{
    free(ctx);
}

namespace
{
// The 1.0.x structure layouts: a certificate's (and a request's) first field
// points to its info record; a certificate info record holds the validity
// record at byte 32, whose fields are notBefore and notAfter; a request info
// record holds the subject name at byte 32; the key-usage word sits at byte
// 80 of a certificate.
template <typename T>
T ReadAt(const void* base, size_t offset)
{
    T value;
    memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
    return value;
}

ASN1_TIME* ValidityField(const X509* x, size_t offset)
{
    if (!x)
        return nullptr;
    const void* info = ReadAt<const void*>(x, 0);
    const void* validity = info ? ReadAt<const void*>(info, 32) : nullptr;
    return validity ? ReadAt<ASN1_TIME*>(validity, offset) : nullptr;
}
}  // namespace

ASN1_TIME* Missing_X509_getm_notBefore(const X509* x)
{
    return ValidityField(x, 0);
}

ASN1_TIME* Missing_X509_getm_notAfter(const X509* x)
{
    return ValidityField(x, 8);
}

uint32_t Missing_X509_get_key_usage(X509* x)
{
    return x ? ReadAt<uint32_t>(x, 80) : 0;
}

X509_NAME* Missing_X509_REQ_get_subject_name(const X509_REQ* req)
{
    if (!req)
        return nullptr;
    const void* info = ReadAt<const void*>(req, 0);
    return info ? ReadAt<X509_NAME*>(info, 32) : nullptr;
}

OPENSSL_STACK* Missing_OPENSSL_sk_new_null()
{
    return static_cast<OPENSSL_STACK*>(sk_new_null());
}

int Missing_OPENSSL_sk_num(const OPENSSL_STACK* st)
{
    return sk_num(st);
}

void* Missing_OPENSSL_sk_value(const OPENSSL_STACK* st, int i)
{
    return sk_value(st, i);
}

int Missing_OPENSSL_sk_push(OPENSSL_STACK* st, const void* data)
{
    return sk_push(st, data);
}

void Missing_OPENSSL_sk_free(OPENSSL_STACK* st)
{
    sk_free(st);
}

void Missing_OPENSSL_sk_pop_free(OPENSSL_STACK* st, void (*func)(void*))
{
    sk_pop_free(st, func);
}

X509* Missing_SSL_get1_peer_certificate(const SSL* s)
{
    return SSL_get_peer_certificate(s);
}
