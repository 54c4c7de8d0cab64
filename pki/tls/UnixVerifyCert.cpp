#include "pki/tls/UnixVerifyCert.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <vector>

#include "infrastructure/openssl/OpenSslShim.h"
#include "pki/chain/X509Chain.h"

namespace Brix::Common::Library::CertVerification
{
namespace
{

using namespace Brix::Pki;

/// The DER records of a chain blob; the walk stops at the first record that
/// does not fit.
std::vector<std::pair<const unsigned char*, std::uint32_t>> Records(const void* chain, std::size_t size)
{
    std::vector<std::pair<const unsigned char*, std::uint32_t>> records;
    const auto* bytes = static_cast<const unsigned char*>(chain);
    std::size_t at = 0;
    while (bytes != nullptr && size - at >= 4)
    {
        const std::uint32_t length = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                     (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
        at += 4;
        if (length > size - at)
        {
            break;
        }
        records.emplace_back(bytes + at, length);
        at += length;
    }
    return records;
}

X509* Decode(const std::pair<const unsigned char*, std::uint32_t>& record)
{
    const unsigned char* cursor = record.first;
    return d2i_X509(nullptr, &cursor, static_cast<long>(record.second));
}

/// Everything one verification creates, released on every way out.
struct Objects
{
    X509* leaf = nullptr;
    STACK_OF(X509) * untrusted = nullptr;
    X509_STORE* store = nullptr;
    X509_STORE_CTX* context = nullptr;

    ~Objects()
    {
        if (context != nullptr)
            X509_STORE_CTX_free(context);
        if (store != nullptr)
            X509_STORE_free(store);
        if (untrusted != nullptr)
            OPENSSL_sk_pop_free(reinterpret_cast<OPENSSL_STACK*>(untrusted),
                                reinterpret_cast<void (*)(void*)>(&X509_free));
        if (leaf != nullptr)
            X509_free(leaf);
    }
};

/// A CRL that cannot be found for an issuer is no revocation information:
/// the check goes on without it.
int IgnoreMissingCrl(int ok, X509_STORE_CTX* context)
{
    if (ok == 0 && X509_STORE_CTX_get_error(context) == X509_V_ERR_UNABLE_TO_GET_CRL)
    {
        X509_STORE_CTX_set_error(context, X509_V_OK);
        return 1;
    }
    return ok;
}

LorvVerifyTrustResult Fail(std::uint32_t* status, std::uint32_t bits, LorvVerifyTrustResult result)
{
    if (status != nullptr)
    {
        *status |= bits;
    }
    return result;
}

}  // namespace

LorvVerifyTrustResult UnixVerifyCert::Verify(const void* chain, std::size_t size, std::uint32_t* status,
                                             const std::string& host) const
{
    const auto records = Records(chain, size);
    Objects objects;
    if (records.empty() || (objects.leaf = Decode(records.front())) == nullptr)
    {
        return Fail(status, X509CSF_PartialChain, LVT_CertificateNotFound);
    }
    objects.untrusted = reinterpret_cast<STACK_OF(X509)*>(OPENSSL_sk_new_null());
    if (objects.untrusted == nullptr)
    {
        return Fail(status, X509CSF_PartialChain, LVT_Invalid);
    }
    for (const auto& record : records)
    {
        if (X509* certificate = Decode(record))
        {
            if (OPENSSL_sk_push(reinterpret_cast<OPENSSL_STACK*>(objects.untrusted), certificate) <= 0)
            {
                X509_free(certificate);
            }
        }
    }
    objects.store = X509_STORE_new();
    if (objects.store == nullptr || X509_STORE_set_default_paths(objects.store) != 1 ||
        X509_STORE_set_flags(objects.store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL) != 1 ||
        (objects.context = X509_STORE_CTX_new()) == nullptr)
    {
        return Fail(status, X509CSF_PartialChain, LVT_Invalid);
    }
    if (X509_STORE_CTX_init(objects.context, objects.store, objects.leaf, objects.untrusted) != 1)
    {
        return Fail(status, X509CSF_PartialChain, LVT_Invalid);
    }
    X509_STORE_CTX_set_verify_cb(objects.context, &IgnoreMissingCrl);
    static constexpr char kPrefix[] = "https://";
    const std::string expected = host.compare(0, sizeof(kPrefix) - 1, kPrefix) == 0 ? host.substr(8) : host;
    if (!expected.empty() && X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(objects.context),
                                                         expected.data(), expected.size()) != 1)
    {
        return Fail(status, X509CSF_InvalidBasicConstraints, LVT_Invalid);
    }
    const int verified = X509_verify_cert(objects.context);
    const int error = X509_STORE_CTX_get_error(objects.context);
    if (verified == 1 && error == X509_V_OK)
    {
        return LVT_Trusted;
    }
    switch (error)
    {
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return Fail(status, X509CSF_NotSignatureValid, LVT_NoSignaturePresent);
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return Fail(status, X509CSF_NotTimeValid, LVT_CertificateIsntValidNow_Expirated);
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_CERT_UNTRUSTED:
            return Fail(status, X509CSF_UntrustedRoot, LVT_NotTrustedRoot);
        case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        case X509_V_ERR_HOSTNAME_MISMATCH:
            return Fail(status, X509CSF_InvalidBasicConstraints, LVT_Invalid);
        default:
            return Fail(status, X509CSF_PartialChain, LVT_Invalid);
    }
}

}  // namespace Brix::Common::Library::CertVerification
