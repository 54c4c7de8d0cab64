/*
 * Reads certificates and PKCS#12 files, and signs and verifies messages, by means of OpenSSL. The
 * operations decode the given bytes into owned library objects and fill the caller's output
 * parameters from them: PKCS#12 input goes through ParsePkcs12, and certificate details through
 * ReadCertificateInfo. Reading a PKCS#12 file's details, parsing DER, signing and verifying each
 * hold one static mutex for the whole call. The helpers they share take no lock, so they can be
 * called with it held, whereas one locking operation must not call another.
 */
#include "pki/certauthority/UnixCertificationAuthorityManager.h"

#include <openssl/buffer.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <iostream>
#include <stdexcept>

#include "infrastructure/openssl/OpenSslShim.h"
#include "pki/certauthority/OpenSslObjects.h"

namespace Brix::Common::Library::CertificationAuthority
{

std::unique_ptr<CCertificationAuthorityManager> CreateCertificationAuthorityManager()
{
    return std::make_unique<Unix::CUnixCertificationAuthorityManager>();
}

namespace Unix
{
namespace
{

// Base of the conversion in ConvertAsn1Time, and also its result for a time that cannot be read.
const PointInTime kEpoch(boost::gregorian::date(1970, 1, 1));

/// The DER form of a certificate: length query, then the write.
ByteString CertificateDer(X509* certificate)
{
    // Without an output buffer i2d_X509 only returns the length it needs.
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
    {
        return {};
    }
    ByteString der(static_cast<std::size_t>(length), '\0');
    // The write moves this pointer past the last byte, hence a separate variable rather than the
    // string's own data pointer.
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &out);
    return der;
}

const EVP_MD* Digest(bool sha256)
{
    return sha256 ? EVP_sha256() : EVP_sha1();
}

}  // namespace

// Static, so it serialises the operations of all managers in the process. It is not recursive:
// locking it again on the same thread would block.
boost::mutex CUnixCertificationAuthorityManager::m_gCertificationAuthorityManagerMutex;

// Once a provider is loaded explicitly, OpenSSL no longer falls back to the default one by itself,
// so both are loaded. The legacy provider supplies old ciphers such as RC2, which older PKCS#12
// files use. A provider that does not load leaves a null pointer and is no error here.
CUnixCertificationAuthorityManager::CUnixCertificationAuthorityManager()
{
    m_defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    m_legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
}

// Releases what the constructor loaded, in reverse order, and skips a provider that did not load.
CUnixCertificationAuthorityManager::~CUnixCertificationAuthorityManager()
{
    if (m_legacyProvider != nullptr)
    {
        OSSL_PROVIDER_unload(m_legacyProvider);
    }
    if (m_defaultProvider != nullptr)
    {
        OSSL_PROVIDER_unload(m_defaultProvider);
    }
}

// With `throwOnMissing` false a missing library yields a message on stderr and a false result, and
// the decision what to do is left to the caller.
bool CUnixCertificationAuthorityManager::CheckCryptoLibrary(bool throwOnMissing)
{
    if (OpenSSL_version(0) != nullptr)
    {
        return true;
    }
    static const char* const kMissing =
        "CUnixCertificationAuthorityManager: OpenSSL library with API interface 1.1 "
        "or newer was not found in the system.";
    if (throwOnMissing)
    {
        throw std::runtime_error(kMissing);
    }
    std::cerr << kMissing << std::endl;
    return false;
}

std::optional<std::string> CUnixCertificationAuthorityManager::GetCryptoLibraryVersion()
{
    const char* text = OpenSslVersionText();
    // A std::string must not be built from a null pointer, so an unavailable version text becomes
    // an empty optional.
    if (text == nullptr)
    {
        return std::nullopt;
    }
    return std::string(text);
}

// Bad input is not an error for the caller: text without a readable certificate gives an empty
// result, as does a failed allocation.
ByteString CUnixCertificationAuthorityManager::ConvertPemToDer(const std::string& pem)
{
    CheckCryptoLibrary(false);
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
    {
        return {};
    }
    BIO_write(bio.get(), pem.data(), static_cast<int>(pem.size()));
    // The reader skips text and blocks of other types before the first certificate, so a key in
    // front of it does no harm.
    X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate)
    {
        return {};
    }
    return CertificateDer(certificate.get());
}

// Looks at the begin markers only and decodes nothing. A certificate followed by a private key
// gives false, because of the second marker.
bool CUnixCertificationAuthorityManager::IsPemCertificate(const std::string& text)
{
    if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    {
        return false;
    }
    const std::size_t first = text.find("-----BEGIN");
    // The marker is 10 characters long, so the second search starts right behind the first hit.
    return text.find("-----BEGIN", first + 10) == std::string::npos;
}

void CUnixCertificationAuthorityManager::FillCertificateChain(std::vector<ByteString>& chain)
{
    chain.clear();
}

// Lists the name's parts in the order of the certificate, each closed by a semicolon, the last one
// too: a common name "a" and an organisation "b" give "CN=a;O=b;".
std::string CUnixCertificationAuthorityManager::GetCertNameFromX509Name(X509_NAME* name)
{
    std::string text;
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i)
    {
        X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
        const char* shortName = OBJ_nid2sn(OBJ_obj2nid(object));
        if (shortName != nullptr)
        {
            // The state or province is written as "S", where OpenSSL's own short name is "ST".
            text += std::string_view(shortName) == "ST" ? "S" : shortName;
        }
        else
        {
            char buffer[64] = {};
            i2t_ASN1_OBJECT(buffer, sizeof(buffer), object);
            text += buffer;
        }
        text += '=';
        unsigned char* utf8 = nullptr;
        // The library allocates the converted text, which therefore has to be released with
        // OPENSSL_free once it is copied. A negative length means that the conversion failed.
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        if (length < 0)
        {
            throw std::runtime_error(
                "GetCertNameFromX509Name: Could not convert name field part to utf-8 text");
        }
        text.append(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
        text += ';';
        OPENSSL_free(utf8);
    }
    return text;
}

// Measures the distance from 1970 and adds it to kEpoch. For 1970-01-02 00:00:10 the difference is
// 1 day and 10 seconds, which makes 86,410,000,000 microseconds. Earlier times give negative
// values and work the same way.
PointInTime CUnixCertificationAuthorityManager::ConvertAsn1Time(const ASN1_TIME* time)
{
    // A null first argument makes the library allocate a new time object, which the pointer then
    // owns.
    Asn1TimePtr epoch(ASN1_TIME_set(nullptr, 0));
    int days = 0;
    int seconds = 0;
    if (!epoch || ASN1_TIME_diff(&days, &seconds, epoch.get(), time) != 1)
    {
        return kEpoch;
    }
    // The casts come before the multiplication because the microseconds of a single day already
    // exceed 32 bits.
    return kEpoch + boost::posix_time::microseconds(static_cast<std::int64_t>(days) * 86'400'000'000LL +
                                                    static_cast<std::int64_t>(seconds) * 1'000'000LL);
}

// On success the caller owns the objects written to the output pointers and must free them.
// `chain` may be null when the further certificates are not wanted, as in SignMessage. The MAC is
// checked before the file is taken apart, so that a wrong password can be told from other
// failures.
void CUnixCertificationAuthorityManager::ParsePkcs12(const ByteString& pkcs12, const std::string& password,
                                                     EVP_PKEY** key, X509** certificate,
                                                     STACK_OF(X509) * *chain)
{
    if (pkcs12.empty())
    {
        throw std::runtime_error("ParsePkcs12: Could not proccess empty data");
    }
    const auto* in = reinterpret_cast<const unsigned char*>(pkcs12.data());
    Pkcs12Ptr file(d2i_PKCS12(nullptr, &in, static_cast<long>(pkcs12.size())));
    if (!file)
    {
        throw std::runtime_error("ParsePkcs12: Could not read certificate data to internal structure");
    }
    static const char* const kInvalid = "ParsePkcs12: Invalid password";
    static const char* const kUnverified =
        "ParsePkcs12: Could not verify password (invalid password or corrupted PKCS12 structure)";
    // The verdict is read off the error queue: codes that earlier calls of
    // this thread left there must not stand in for the MAC check's own.
    ERR_clear_error();
    if (PKCS12_verify_mac(file.get(), password.data(), static_cast<int>(password.size())) != 1)
    {
        // Takes the oldest entry of the queue, which after the clearing above is the first one the
        // MAC check left.
        const auto code = static_cast<std::uint32_t>(ERR_get_error());
        // OpenSSL 3 sets the top bit for system errors and keeps the system's own number in the
        // other 31 bits, so these codes have no library and reason parts to split.
        if ((code & 0x80000000u) != 0)
        {
            throw std::runtime_error((code & 0x7FFFFFFFu) == 0 ? kInvalid : kUnverified);
        }
        // The library number sits in bits 23 to 30 and the reason below it. The code 0x1180006C,
        // for instance, splits into library 35 and reason 108.
        const std::uint32_t library = (code >> 23) & 0xFFu;
        const std::uint32_t reason = code & 0x7FFFFFu;
        // Library 35 with reason 108 is the one failed check that does not throw; the file then
        // goes on to PKCS12_parse, which has the last word.
        if (library == 35)
        {
            if (reason != 108)
            {
                throw std::runtime_error(kUnverified);
            }
        }
        else
        {
            // An empty queue gives code 0 and so reason 0: the check ran without a library error
            // but the MAC did not match, which is reported as an invalid password.
            throw std::runtime_error(reason == 0 ? kInvalid : kUnverified);
        }
    }
    if (PKCS12_parse(file.get(), password.c_str(), key, certificate, chain) != 1)
    {
        throw std::runtime_error("ParsePkcs12: Could not parse certificate pkcs12 structure");
    }
}

// Shared by the PKCS#12 and the DER reader. The certificate must not be null and stays the
// caller's. `alternativeNames` is written only when the extension exists and can be printed;
// otherwise it keeps the value it came with.
void CUnixCertificationAuthorityManager::ReadCertificateInfo(X509* certificate, std::string& subject,
                                                             std::string& issuer, std::string& serialNumber,
                                                             std::string& alternativeNames,
                                                             PointInTime& notBefore, PointInTime& notAfter)
{
    subject = GetCertNameFromX509Name(X509_get_subject_name(certificate));
    issuer = GetCertNameFromX509Name(X509_get_issuer_name(certificate));

    static const char* const kHex = "0123456789abcdef";
    const ASN1_INTEGER* serial = X509_get_serialNumber(certificate);
    // The cast only satisfies the accessor's signature; the bytes are read, not changed.
    const unsigned char* bytes = ASN1_STRING_data(const_cast<ASN1_INTEGER*>(serial));
    std::string serialText;
    // Two lower-case digits for each byte, the most significant byte first and leading zeros kept:
    // the bytes 0A FF become "0aff".
    for (int i = 0; i < ASN1_STRING_length(serial); ++i)
    {
        serialText += kHex[bytes[i] >> 4];
        serialText += kHex[bytes[i] & 0x0F];
    }
    serialNumber = serialText;

    if (X509_get_ext_count(certificate) > 0)
    {
        // The -1 starts the search at the first extension; a negative result means there is none
        // of this kind.
        const int position = X509_get_ext_by_NID(certificate, NID_subject_alt_name, -1);
        X509_EXTENSION* extension = position >= 0 ? X509_get_ext(certificate, position) : nullptr;
        if (extension != nullptr && X509_EXTENSION_get_object(extension) != nullptr)
        {
            BioPtr bio(BIO_new(BIO_s_mem()));
            // Prints the names as one readable line, such as "DNS:a, DNS:b".
            if (bio && X509V3_EXT_print(bio.get(), extension, 0, 0) == 1)
            {
                BUF_MEM* memory = nullptr;
                BIO_ctrl(bio.get(), BIO_C_GET_BUF_MEM_PTR, 0, &memory);
                std::string text =
                    memory != nullptr ? std::string(memory->data, memory->length) : std::string();
                // Removes at most two characters, enough for one line end of either form, "\n" or
                // "\r\n".
                for (int dropped = 0;
                     dropped < 2 && !text.empty() && (text.back() == '\r' || text.back() == '\n'); ++dropped)
                {
                    text.pop_back();
                }
                alternativeNames = text;
            }
        }
    }

    notBefore = ConvertAsn1Time(X509_getm_notBefore(certificate));
    notAfter = ConvertAsn1Time(X509_getm_notAfter(certificate));
}

void CUnixCertificationAuthorityManager::GetPkcs12CertificateInfo(
    const ByteString& pkcs12, const std::string& password, ByteString& certificateDer, std::string& subject,
    std::string& issuer, std::string& serialNumber, std::string& alternativeNames, PointInTime& notBefore,
    PointInTime& notAfter, std::vector<ByteString>& chain, bool& sha1)
{
    boost::mutex::scoped_lock lock(m_gCertificationAuthorityManagerMutex);
    // Cleared before parsing, so a file that does not open leaves an empty list rather than the
    // entries of an earlier call.
    chain.clear();
    sha1 = true;
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    ParsePkcs12(pkcs12, password, &rawKey, &rawCertificate, &rawChain);
    // Ownership is taken at once, because reading the names below can throw.
    PkeyPtr key(rawKey);
    X509Ptr certificate(rawCertificate);
    ChainPtr chainList(rawChain);

    certificateDer = CertificateDer(certificate.get());
    ReadCertificateInfo(certificate.get(), subject, issuer, serialNumber, alternativeNames, notBefore,
                        notAfter);
    // The list is null when the file holds no further certificates. The file's own certificate is
    // handed out through `certificateDer` and is not repeated in `chain`.
    if (chainList)
    {
        auto* stack = reinterpret_cast<OPENSSL_STACK*>(chainList.get());
        for (int i = 0; i < OPENSSL_sk_num(stack); ++i)
        {
            chain.push_back(CertificateDer(static_cast<X509*>(OPENSSL_sk_value(stack, i))));
        }
    }
    // Only RSA with SHA-1 keeps the flag true; any other signature algorithm, including another
    // one based on SHA-1, clears it.
    if (X509_get_signature_nid(certificate.get()) != NID_sha1WithRSAEncryption)
    {
        sha1 = false;
    }
}

void CUnixCertificationAuthorityManager::ParseDerCertificate(const ByteString& certificateDer,
                                                             std::string& subject, std::string& issuer,
                                                             std::string& serialNumber,
                                                             std::string& alternativeNames,
                                                             PointInTime& notBefore, PointInTime& notAfter)
{
    boost::mutex::scoped_lock lock(m_gCertificationAuthorityManagerMutex);
    // The copy carries a zero byte after the certificate, as the decoder's input.
    const std::string buffer = certificateDer + '\0';
    const auto* in = reinterpret_cast<const unsigned char*>(buffer.data());
    // The length leaves out the added zero byte, so the decoder is told the certificate's real
    // size.
    X509Ptr certificate(d2i_X509(nullptr, &in, static_cast<long>(certificateDer.size())));
    if (!certificate)
    {
        throw std::runtime_error("ParseDerCertificate: d2i_X509 failed");
    }
    ReadCertificateInfo(certificate.get(), subject, issuer, serialNumber, alternativeNames, notBefore,
                        notAfter);
}

void CUnixCertificationAuthorityManager::SignMessage(const ByteString& pkcs12, const std::string& password,
                                                     const ByteString& data, bool sha256,
                                                     ByteString& signature, ByteString& certificateDer,
                                                     std::string& issuerName)
{
    boost::mutex::scoped_lock lock(m_gCertificationAuthorityManagerMutex);
    CheckCryptoLibrary(false);
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    // No chain is requested, as only the key and its own certificate are used.
    ParsePkcs12(pkcs12, password, &rawKey, &rawCertificate, nullptr);
    PkeyPtr key(rawKey);
    X509Ptr certificate(rawCertificate);

    // The certificate and issuer are filled in before signing, so they are already set if a later
    // step throws.
    certificateDer = CertificateDer(certificate.get());
    issuerName = GetCertNameFromX509Name(X509_get_issuer_name(certificate.get()));

    MdCtxPtr context(EVP_MD_CTX_new());
    if (!context)
    {
        throw std::runtime_error("SignMessage: Failed to initialize signing context");
    }
    EVP_DigestInit(context.get(), Digest(sha256));
    EVP_DigestUpdate(context.get(), data.data(), data.size());
    // Room for the signature, whose real length EVP_SignFinal reports. An RSA signature is as long
    // as the key's modulus, for example 256 bytes for 2048 bits.
    std::string buffer(4000, '\0');
    unsigned int length = 0;
    if (EVP_SignFinal(context.get(), reinterpret_cast<unsigned char*>(buffer.data()), &length, key.get()) !=
        1)
    {
        throw std::runtime_error("Failed to sign a message");
    }
    // Copies the used part backwards. With a length of 256 the reverse iterator skips the 3744
    // unused bytes at the end, starts at index 255 and runs down to index 0.
    signature.assign(buffer.rbegin() + static_cast<std::ptrdiff_t>(buffer.size() - length), buffer.rend());
}

// The counterpart of SignMessage: `data` and `sha256` must be the same as for signing, and the
// signature is expected in the reversed order that SignMessage hands out. Returning without an
// exception is the only sign of success.
void CUnixCertificationAuthorityManager::VerifySignature(const ByteString& data,
                                                         const ByteString& certificateDer,
                                                         const ByteString& signature, bool sha256)
{
    boost::mutex::scoped_lock lock(m_gCertificationAuthorityManagerMutex);
    CheckCryptoLibrary(false);
    if (certificateDer.empty())
    {
        throw std::runtime_error("VerifySignature: Cannot process empty certificate");
    }
    const auto* in = reinterpret_cast<const unsigned char*>(certificateDer.data());
    X509Ptr certificate(d2i_X509(nullptr, &in, static_cast<long>(certificateDer.size())));
    if (!certificate)
    {
        throw std::runtime_error("VerifySignature: Failed to parse certificate");
    }
    // The call returns a reference of its own, which has to be freed separately from the
    // certificate.
    PkeyPtr key(X509_get_pubkey(certificate.get()));
    if (!key)
    {
        throw std::runtime_error("VerifySignature: Failed to load public key");
    }
    MdCtxPtr context(EVP_MD_CTX_new());
    if (!context)
    {
        throw std::runtime_error("VerifySignature: Failed to initialize verification context");
    }
    EVP_DigestInit(context.get(), Digest(sha256));
    EVP_DigestUpdate(context.get(), data.data(), data.size());
    // Undoes the reversal made when signing, since the library expects the signature in its
    // original byte order.
    const std::string reversed(signature.rbegin(), signature.rend());
    // The result is 1 for a match, 0 for a mismatch and negative for other errors, so comparing
    // with 1 rejects both kinds of failure.
    if (EVP_VerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(reversed.data()),
                        static_cast<unsigned int>(reversed.size()), key.get()) != 1)
    {
        throw std::runtime_error("VerifySignature: Failed to verify key (not trusted)");
    }
}

}  // namespace Unix
}  // namespace Brix::Common::Library::CertificationAuthority
