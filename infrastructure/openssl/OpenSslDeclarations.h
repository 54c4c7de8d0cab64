#pragma once
// Internal to the OpenSSL stubs: the library's own headers (so that the
// compiler checks every stub against the declared signature), and the
// substitutes used when a library or function is missing.

#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/objects.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "infrastructure/openssl/OpenSslShim.h"

// The 3.x headers map these older names onto newer functions as macros; the
// stubs stand under the plain names.
#undef EVP_MD_CTX_create
#undef EVP_MD_CTX_destroy
#undef sk_new_null
#undef sk_num
#undef sk_value
#undef sk_push
#undef sk_free
#undef sk_pop_free
#undef SSL_get_peer_certificate
#undef SSLeay_version

extern "C"
{
    // Stubs that substitutes call (declared here because the 3.x headers know them
    // only as macros, or not at all).
    EVP_MD_CTX* EVP_MD_CTX_create(void);
    void EVP_MD_CTX_destroy(EVP_MD_CTX* ctx);
    void* sk_new_null(void);
    int sk_num(const void* st);
    void* sk_value(const void* st, int i);
    int sk_push(void* st, const void* data);
    void sk_free(void* st);
    void sk_pop_free(void* st, void (*func)(void*));
    X509* SSL_get_peer_certificate(const SSL* s);
    const char* SSLeay_version(int type);
}

void* Missing_CRYPTO_malloc(size_t num, const char* file, int line);
void Missing_CRYPTO_free(void* ptr, const char* file, int line);
EVP_CIPHER_CTX* Missing_EVP_CIPHER_CTX_new();
void Missing_EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* c);
EVP_MD_CTX* Missing_EVP_MD_CTX_new();
void Missing_EVP_MD_CTX_free(EVP_MD_CTX* ctx);
HMAC_CTX* Missing_HMAC_CTX_new();
void Missing_HMAC_CTX_free(HMAC_CTX* ctx);
ASN1_TIME* Missing_X509_getm_notBefore(const X509* x);
ASN1_TIME* Missing_X509_getm_notAfter(const X509* x);
uint32_t Missing_X509_get_key_usage(X509* x);
X509_NAME* Missing_X509_REQ_get_subject_name(const X509_REQ* req);
OPENSSL_STACK* Missing_OPENSSL_sk_new_null();
int Missing_OPENSSL_sk_num(const OPENSSL_STACK* st);
void* Missing_OPENSSL_sk_value(const OPENSSL_STACK* st, int i);
int Missing_OPENSSL_sk_push(OPENSSL_STACK* st, const void* data);
void Missing_OPENSSL_sk_free(OPENSSL_STACK* st);
void Missing_OPENSSL_sk_pop_free(OPENSSL_STACK* st, void (*func)(void*));
X509* Missing_SSL_get1_peer_certificate(const SSL* s);
