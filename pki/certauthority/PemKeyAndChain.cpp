/*
 * Brings a stored certificate, whichever of three encodings it has, into one pair of PEM texts for
 * key and chain. PEM input is cut into blocks that are copied unchanged, while PKCS#12 and DER
 * input is decoded into OpenSSL objects and written out again through memory BIOs. The three
 * readers may return a result with an empty half; ConvertToPemKeyAndChain, which picks the reader,
 * rejects such a result for all of them in one place.
 */
#include "pki/certauthority/PemKeyAndChain.h"

#include <openssl/buffer.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <stdexcept>

#include "infrastructure/openssl/OpenSslShim.h"
#include "pki/certauthority/OpenSslObjects.h"
#include "pki/certauthority/UnixCertificationAuthorityManager.h"

namespace Brix::Common::Library::CertificationAuthority
{

namespace
{

using namespace Unix;

// Copies the text out because the buffer still belongs to the BIO and goes away with it.
std::string BioText(BIO* bio)
{
    BUF_MEM* memory = nullptr;
    BIO_ctrl(bio, BIO_C_GET_BUF_MEM_PTR, 0, &memory);
    return memory != nullptr ? std::string(memory->data, memory->length) : std::string();
}

std::string CertificatePem(X509* certificate)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        throw std::runtime_error("ConvertToPemKeyAndChain: Could not write certificate");
    return BioText(bio.get());
}

// Without a cipher and a password callback the key is written unencrypted.
std::string KeyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("ConvertToPemKeyAndChain: Could not write private key");
    return BioText(bio.get());
}

// Key blocks go to the key, certificate blocks to the chain, in their order;
// anything else is left out.
PemKeyAndChain SplitPemText(const std::string& text)
{
    static const std::string kBegin = "-----BEGIN ";
    static const std::string kEnd = "-----END ";
    PemKeyAndChain result;
    for (std::size_t position = text.find(kBegin); position != std::string::npos;
         position = text.find(kBegin, position))
    {
        // For "-----BEGIN CERTIFICATE-----" at position 0 the label starts at 11 and labelEnd is
        // 22.
        const auto labelEnd = text.find("-----", position + kBegin.size());
        if (labelEnd == std::string::npos)
            break;
        const std::string label = text.substr(position + kBegin.size(), labelEnd - position - kBegin.size());
        // The end marker must carry the same label. Without one the scan stops, and the blocks
        // found before it are kept.
        const auto end = text.find(kEnd + label + "-----", labelEnd);
        if (end == std::string::npos)
            break;
        // The 5 covers the dashes that close the end marker. The added line break keeps joined
        // blocks on separate lines.
        const auto blockEnd = end + kEnd.size() + label.size() + 5;
        const std::string block = text.substr(position, blockEnd - position) + "\n";
        // Keys are recognised by the last 11 characters of the label, so "RSA PRIVATE KEY" counts
        // as well as plain "PRIVATE KEY".
        if (label == "CERTIFICATE")
            result.chain += block;
        else if (label.size() >= 11 && label.compare(label.size() - 11, 11, "PRIVATE KEY") == 0)
            result.key += block;
        position = blockEnd;
    }
    return result;
}

PemKeyAndChain FromPkcs12(const std::string& content, const std::string& password)
{
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    CUnixCertificationAuthorityManager::ParsePkcs12(content, password, &rawKey, &rawCertificate, &rawChain);
    // The raw pointers get owners before anything below can throw. Each may be null, and its part
    // of the result then stays empty.
    PkeyPtr key(rawKey);
    X509Ptr certificate(rawCertificate);
    ChainPtr chain(rawChain);
    PemKeyAndChain result;
    if (key)
        result.key = KeyPem(key.get());
    // Written before the chain list so that the leaf comes first.
    if (certificate)
        result.chain = CertificatePem(certificate.get());
    if (chain)
    {
        auto* stack = reinterpret_cast<OPENSSL_STACK*>(chain.get());
        for (int i = 0; i < OPENSSL_sk_num(stack); ++i)
            result.chain += CertificatePem(static_cast<X509*>(OPENSSL_sk_value(stack, i)));
    }
    return result;
}

// Reads certificates until the rest no longer decodes as one, then takes that rest as the key.
// With 900 bytes of certificate and 1200 of key, the first pass moves `in` to 900, the second
// fails, and the last 1200 bytes go to the key decoder.
PemKeyAndChain FromDer(const std::string& content)
{
    PemKeyAndChain result;
    const auto* begin = reinterpret_cast<const unsigned char*>(content.data());
    const auto* end = begin + content.size();
    const unsigned char* in = begin;
    while (in < end)
    {
        // The decoder advances the pointer it is given, so it works on a copy and `in` moves only
        // past a certificate that was read.
        const unsigned char* next = in;
        X509Ptr certificate(d2i_X509(nullptr, &next, static_cast<long>(end - in)));
        if (!certificate)
            break;
        result.chain += CertificatePem(certificate.get());
        in = next;
    }
    if (in < end)
    {
        PkeyPtr key(d2i_AutoPrivateKey(nullptr, &in, static_cast<long>(end - in)));
        // The key must end exactly at the end of the data; bytes after it are an error.
        if (!key || in != end)
            throw std::runtime_error("ConvertToPemKeyAndChain: Could not read DER data");
        result.key = KeyPem(key.get());
    }
    return result;
}

}  // namespace

PemKeyAndChain ConvertToPemKeyAndChain(const std::string& content, const std::string& password, int type)
{
    PemKeyAndChain result;
    switch (type)
    {
        case 1:
            result = SplitPemText(content);
            break;
        case 2:
            result = FromPkcs12(content, password);
            break;
        case 3:
            result = FromDer(content);
            break;
        default:
            throw std::runtime_error("ConvertToPemKeyAndChain: Unsupported certificate type " +
                                     std::to_string(type));
    }
    // DER data made of certificates alone, for example, gets here with an empty key.
    if (result.key.empty())
        throw std::runtime_error("ConvertToPemKeyAndChain: No private key in certificate data");
    if (result.chain.empty())
        throw std::runtime_error("ConvertToPemKeyAndChain: No certificate in certificate data");
    return result;
}

}  // namespace Brix::Common::Library::CertificationAuthority
