#pragma once
// Owning pointers of the library objects the manager makes, so that every
// exit, normal or by exception, frees what was made so far.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

namespace Brix::Common::Library::CertificationAuthority::Unix
{

template <typename T, void (*Free)(T*)>
struct CFreeWith
{
    void operator()(T* object) const { Free(object); }
};

inline void FreeBio(BIO* bio)
{
    BIO_free_all(bio);
}

inline void FreeAsn1Time(ASN1_TIME* time)
{
    ASN1_STRING_free(time);
}

/// Frees the certificates of a chain list and the list.
inline void FreeChain(STACK_OF(X509) * chain)
{
    for (int i = 0; i < OPENSSL_sk_num(reinterpret_cast<OPENSSL_STACK*>(chain)); ++i)
    {
        X509_free(static_cast<X509*>(OPENSSL_sk_value(reinterpret_cast<OPENSSL_STACK*>(chain), i)));
    }
    OPENSSL_sk_free(reinterpret_cast<OPENSSL_STACK*>(chain));
}

/// Frees the list only; the certificates in it belong to someone else.
inline void FreeListOnly(STACK_OF(X509) * chain)
{
    OPENSSL_sk_free(reinterpret_cast<OPENSSL_STACK*>(chain));
}

using X509Ptr = std::unique_ptr<X509, CFreeWith<X509, X509_free>>;
using X509ReqPtr = std::unique_ptr<X509_REQ, CFreeWith<X509_REQ, X509_REQ_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, CFreeWith<EVP_PKEY, EVP_PKEY_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, CFreeWith<PKCS12, PKCS12_free>>;
using BioPtr = std::unique_ptr<BIO, CFreeWith<BIO, FreeBio>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, CFreeWith<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Asn1TimePtr = std::unique_ptr<ASN1_TIME, CFreeWith<ASN1_TIME, FreeAsn1Time>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, CFreeWith<X509_EXTENSION, X509_EXTENSION_free>>;
using ChainPtr = std::unique_ptr<STACK_OF(X509), CFreeWith<STACK_OF(X509), FreeChain>>;
using ChainListPtr = std::unique_ptr<STACK_OF(X509), CFreeWith<STACK_OF(X509), FreeListOnly>>;

}  // namespace Brix::Common::Library::CertificationAuthority::Unix
