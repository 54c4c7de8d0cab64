// The creation operations of the certification authority manager: the
// authority, self-signed and peer certificates and the certificate request.

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <cctype>
#include <ctime>
#include <stdexcept>

#include "pki/certauthority/OpenSslObjects.h"
#include "pki/certauthority/UnixCertificationAuthorityManager.h"

namespace Brix::Common::Library::CertificationAuthority::Unix
{
namespace
{

constexpr int kKeyBits = 3072;
constexpr unsigned long kPublicExponent = 65537;
constexpr unsigned long kUtf8StringOnly = 0x2000;

/// Throws the operation's message: "<operation>: <what>".
[[noreturn]] void Fail(const char* operation, const std::string& what)
{
    throw std::runtime_error(std::string(operation) + ": " + what);
}

const PointInTime kEpoch(boost::gregorian::date(1970, 1, 1));

/// Whole seconds since 1970, truncated toward zero.
std::time_t Seconds(const PointInTime& time)
{
    return static_cast<std::time_t>((time - kEpoch).total_microseconds() / 1'000'000);
}

template <typename Der>
void WriteDer(ByteVector& out, Der write)
{
    const int length = write(nullptr);
    out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (length > 0)
    {
        unsigned char* at = out.data();
        write(&at);
    }
}

/// Builds the subject name from the six fields and returns its subject text;
/// the library's default string mask is UTF8String only meanwhile.
std::string GetCertSubject(const std::string& cn, const std::string& ou, const std::string& o,
                           const std::string& l, const std::string& st, const std::string& c, X509_NAME* name)
{
    struct CMaskRestore
    {
        unsigned long saved = ASN1_STRING_get_default_mask();
        ~CMaskRestore() { ASN1_STRING_set_default_mask(saved); }
    } restore;
    ASN1_STRING_set_default_mask(kUtf8StringOnly);

    const struct
    {
        const std::string& value;
        const char* key;
        const char* field;
    } fields[] = {{cn, "CN", "CN"}, {ou, "OU", "OU"}, {o, "O", "O"},
                  {l, "L", "L"},    {st, "S", "ST"},  {c, "C", "C"}};
    std::string subject;
    for (const auto& field : fields)
    {
        if (field.value.empty())
        {
            continue;
        }
        subject += std::string(field.key) + "=" + field.value + ";";
        if (X509_NAME_add_entry_by_txt(name, field.field, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(field.value.c_str()), -1, -1,
                                       0) != 1)
        {
            Fail("GetCertSubject", std::string("Could not convert ") + field.field + " subject field");
        }
    }
    return subject;
}

/// True for a dotted IPv4 address or an IPv6 address with an optional zone.
bool IsIpAddress(const std::string& host)
{
    boost::system::error_code error;
    if (boost::asio::ip::make_address_v4(host, error), !error)
    {
        return true;
    }
    const std::size_t zone = host.find('%');
    if (zone != std::string::npos && zone > 63)
    {
        return false;
    }
    boost::asio::ip::make_address_v6(host, error);
    return !error;
}

std::string HostListValue(const std::vector<std::string>& hostNames)
{
    std::string value;
    for (const auto& host : hostNames)
    {
        if (!value.empty())
        {
            value += ',';
        }
        value += (IsIpAddress(host) ? "IP:" : "DNS:") + host;
    }
    return value;
}

/// A fresh RSA key of `bits` bits attached to `key`; returns the attached key.
RSA* AttachNewRsaKey(const char* operation, EVP_PKEY* key, int bits)
{
    RSA* rsa = RSA_generate_key(bits, kPublicExponent, nullptr, nullptr);
    if (rsa == nullptr)
    {
        Fail(operation, "Could not generate key pair");
    }
    if (EVP_PKEY_assign(key, EVP_PKEY_RSA, rsa) != 1)
    {
        RSA_free(rsa);
        Fail(operation, "Could not assign key pair to certificate key");
    }
    return rsa;
}

/// A new certificate with a fresh RSA key attached to its key container, version 3.
void NewCertificateAndKey(const char* operation, X509Ptr& certificate, PkeyPtr& key)
{
    certificate.reset(X509_new());
    if (!certificate)
    {
        Fail(operation, "Could not allocate certificate");
    }
    key.reset(EVP_PKEY_new());
    if (!key)
    {
        Fail(operation, "Could not allocate certificate key");
    }
    AttachNewRsaKey(operation, key.get(), kKeyBits);
    X509_set_version(certificate.get(), 2);
}

/// A serial number of 18 content bytes: 01, a random UUID, 01.
ByteVector SetSerialNumber(const char* operation, X509* certificate)
{
    boost::uuids::random_generator generator;
    const boost::uuids::uuid uuid = generator();
    ByteVector bytes(uuid.size() + 2, 0x01);
    std::copy(uuid.begin(), uuid.end(), bytes.begin() + 1);

    auto* memory = static_cast<unsigned char*>(OPENSSL_malloc(bytes.size()));
    if (memory == nullptr)
    {
        Fail(operation, "Could not allocate serial number blob");
    }
    std::copy(bytes.begin(), bytes.end(), memory);
    ASN1_INTEGER* serial = X509_get_serialNumber(certificate);
    OPENSSL_free(serial->data);
    serial->data = memory;
    serial->length = static_cast<int>(bytes.size());
    serial->type = V_ASN1_INTEGER;
    return bytes;
}

void SetValidity(const char* operation, X509* certificate, std::time_t notBefore, std::time_t notAfter)
{
    if (X509_time_adj(X509_getm_notBefore(certificate), 0, &notBefore) == nullptr)
    {
        Fail(operation, "Could not assign not before time to certificate");
    }
    if (X509_time_adj(X509_getm_notAfter(certificate), 0, &notAfter) == nullptr)
    {
        Fail(operation, "Could not assign not after time to certificate");
    }
}

/// Makes an extension from its literal value and appends it; false when it cannot be made.
bool AddExtension(X509* certificate, X509V3_CTX* context, int nid, const std::string& value)
{
    ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str()));
    if (!extension)
    {
        return false;
    }
    X509_add_ext(certificate, extension.get(), -1);
    return true;
}

void AddKeyIdentifiers(const char* operation, X509* issuer, X509* certificate)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    if (!AddExtension(certificate, &context, NID_subject_key_identifier, "hash"))
    {
        Fail(operation, "Could not create subject key identifier extension");
    }
    if (!AddExtension(certificate, &context, NID_authority_key_identifier, "keyid,issuer"))
    {
        Fail(operation, "Could not create authority key identifier extension");
    }
}

void Sign(const char* operation, X509* certificate, EVP_PKEY* key)
{
    if (X509_sign(certificate, key, EVP_sha256()) <= 0)
    {
        Fail(operation, "Could not sign certificate");
    }
}

/// The PKCS#12 file of key, certificate and chain, in the default or the legacy form.
void MakePkcs12(const char* operation, const std::string& password, EVP_PKEY* key, X509* certificate,
                STACK_OF(X509) * chain, bool defaultAlgorithms, ByteVector& out)
{
    Pkcs12Ptr file(defaultAlgorithms
                       ? PKCS12_create(password.c_str(), nullptr, key, certificate, chain, 0, 0, 0, 0, 0)
                       : PKCS12_create(password.c_str(), nullptr, key, certificate, chain,
                                       NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                                       NID_pbe_WithSHA1And40BitRC2_CBC, 2048, -1, 0));
    if (!file || (!defaultAlgorithms &&
                  PKCS12_set_mac(file.get(), password.c_str(), -1, nullptr, 0, 1, EVP_sha1()) != 1))
    {
        Fail(operation, "Could not create PKCS12 structure");
    }
    WriteDer(out, [&](unsigned char** at) { return i2d_PKCS12(file.get(), at); });
}

void WriteCertificateDer(X509* certificate, ByteVector& out)
{
    WriteDer(out, [&](unsigned char** at) { return i2d_X509(certificate, at); });
}

/// True when the lower-cased common name names more than one of agent, proxy and server.
bool IsAmbiguousProductName(const std::string& cn)
{
    std::string lower(cn);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    int found = 0;
    for (const char* word : {"agent", "proxy", "server"})
    {
        found += lower.find(word) != std::string::npos ? 1 : 0;
    }
    return found >= 2;
}

/// Key, version, serial number, validity, public key, subject and issuer of a
/// self-issued certificate; returns the subject text.
std::string MakeSelfIssued(const char* operation, const std::string& cn, const std::string& ou,
                           const std::string& o, const std::string& l, const std::string& st,
                           const std::string& c, const PointInTime& notBefore, const PointInTime& notAfter,
                           X509Ptr& certificate, PkeyPtr& key)
{
    NewCertificateAndKey(operation, certificate, key);
    SetSerialNumber(operation, certificate.get());
    SetValidity(operation, certificate.get(), Seconds(notBefore), Seconds(notAfter));
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    std::string subject = GetCertSubject(cn, ou, o, l, st, c, name);
    X509_set_issuer_name(certificate.get(), name);
    return subject;
}

}  // namespace

void CUnixCertificationAuthorityManager::CreateCertificationAuthority(
    const std::string& cn, const std::string& ou, const std::string& o, const std::string& l,
    const std::string& st, const std::string& c, const PointInTime& notBefore, const PointInTime& notAfter,
    const std::string& password, bool defaultAlgorithms, std::string& subject, ByteVector& pkcs12,
    ByteVector& certificateDer)
{
    static const char* const kOperation = "CreateCertificationAuthority";
    CheckCryptoLibrary(false);
    X509Ptr certificate;
    PkeyPtr key;
    subject = MakeSelfIssued(kOperation, cn, ou, o, l, st, c, notBefore, notAfter, certificate, key);
    if (!AddExtension(certificate.get(), nullptr, NID_key_usage, "critical,keyCertSign,cRLSign"))
    {
        Fail(kOperation, "Could not create key usage extension");
    }
    if (!AddExtension(certificate.get(), nullptr, NID_basic_constraints, "critical,CA:TRUE"))
    {
        Fail(kOperation, "Could not create basic constraints extension");
    }
    AddKeyIdentifiers(kOperation, certificate.get(), certificate.get());
    Sign(kOperation, certificate.get(), key.get());
    MakePkcs12(kOperation, password, key.get(), certificate.get(), nullptr, defaultAlgorithms, pkcs12);
    WriteCertificateDer(certificate.get(), certificateDer);
}

void CUnixCertificationAuthorityManager::CreateSelfSignedCertificate(
    const std::vector<std::string>& hostNames, const std::string& cn, const std::string& ou,
    const std::string& o, const std::string& l, const std::string& st, const std::string& c,
    const PointInTime& notBefore, const PointInTime& notAfter, const std::string& password,
    bool defaultAlgorithms, ByteVector& pkcs12, ByteVector& certificateDer)
{
    static const char* const kOperation = "CreateSelfSignedCertificate";
    CheckCryptoLibrary(false);
    X509Ptr certificate;
    PkeyPtr key;
    MakeSelfIssued(kOperation, cn, ou, o, l, st, c, notBefore, notAfter, certificate, key);
    if (!AddExtension(certificate.get(), nullptr, NID_key_usage,
                      "critical,digitalSignature,keyAgreement,keyEncipherment"))
    {
        Fail(kOperation, "Could not create key usage extension");
    }
    AddKeyIdentifiers(kOperation, certificate.get(), certificate.get());
    if (!AddExtension(certificate.get(), nullptr, NID_subject_alt_name, HostListValue(hostNames)))
    {
        Fail(kOperation, "Could not create subject alternative name extension");
    }
    Sign(kOperation, certificate.get(), key.get());
    MakePkcs12(kOperation, password, key.get(), certificate.get(), nullptr, defaultAlgorithms, pkcs12);
    WriteCertificateDer(certificate.get(), certificateDer);
}

void CUnixCertificationAuthorityManager::CreatePeerCertificate(
    const std::string& authorityPassword, const ByteVector& authorityPkcs12,
    const std::vector<std::string>& hostNames, const std::string& cn, const std::string& ou,
    const std::string& o, const std::string& l, const std::string& st, const std::string& c,
    const PointInTime& notBefore, const PointInTime& notAfter, const std::string& password,
    bool defaultAlgorithms, bool includeAuthority, bool serverAuthentication, std::string& subject,
    std::string& issuerName, std::string& serialNumber, ByteVector& issuerNameDer,
    ByteVector& serialNumberBytes, ByteVector& pkcs12)
{
    static const char* const kOperation = "CreatePeerCertificate";
    CheckCryptoLibrary(false);

    EVP_PKEY* rawAuthorityKey = nullptr;
    X509* rawAuthority = nullptr;
    ParsePkcs12(ByteString(authorityPkcs12.begin(), authorityPkcs12.end()), authorityPassword,
                &rawAuthorityKey, &rawAuthority, nullptr);
    PkeyPtr authorityKey(rawAuthorityKey);
    X509Ptr authority(rawAuthority);

    X509_check_ca(authority.get());
    if ((X509_get_key_usage(authority.get()) & KU_KEY_CERT_SIGN) == 0)
    {
        Fail(kOperation, " Certificate can not be used to sign another certificate");
    }

    X509Ptr certificate;
    PkeyPtr key;
    NewCertificateAndKey(kOperation, certificate, key);

    serialNumberBytes = SetSerialNumber(kOperation, certificate.get());
    static const char* const kHex = "0123456789abcdef";
    serialNumber.clear();
    for (const unsigned char byte : serialNumberBytes)
    {
        serialNumber += kHex[byte >> 4];
        serialNumber += kHex[byte & 0x0F];
    }

    std::time_t validFrom = Seconds(notBefore);
    std::time_t validTo = Seconds(notAfter);
    static const char* const kNotCovered =
        "Peer certificate validity is not fully covered by certification "
        "authority validity";
    const ASN1_TIME* authorityFrom = X509_getm_notBefore(authority.get());
    const ASN1_TIME* authorityTo = X509_getm_notAfter(authority.get());
    if (X509_cmp_time(authorityFrom, &validFrom) > 0)
    {
        Fail(kOperation, kNotCovered);
    }
    if (X509_cmp_time(authorityTo, &validTo) < 0)
    {
        --validTo;
        if (X509_cmp_time(authorityTo, &validTo) < 0)
        {
            Fail(kOperation, kNotCovered);
        }
    }
    if (X509_cmp_current_time(authorityFrom) > 0 || X509_cmp_current_time(authorityTo) < 0)
    {
        Fail(kOperation, "Certification authority is not valid now");
    }

    SetValidity(kOperation, certificate.get(), validFrom, validTo);
    X509_set_pubkey(certificate.get(), key.get());

    if (IsAmbiguousProductName(cn))
    {
        Fail(kOperation, "Certificate common name contains ambiguous product string");
    }
    subject = GetCertSubject(cn, ou, o, l, st, c, X509_get_subject_name(certificate.get()));

    X509_NAME* authorityName = X509_get_subject_name(authority.get());
    issuerName = GetCertNameFromX509Name(authorityName);
    WriteDer(issuerNameDer, [&](unsigned char** at) { return i2d_X509_NAME(authorityName, at); });
    X509_set_issuer_name(certificate.get(), authorityName);

    if (!AddExtension(certificate.get(), nullptr, NID_key_usage,
                      "critical,digitalSignature,keyAgreement,keyEncipherment"))
    {
        Fail(kOperation, "Could not create key usage extension");
    }
    if (serverAuthentication)
    {
        ExtensionPtr usage(X509V3_EXT_conf_nid(nullptr, nullptr, NID_ext_key_usage, "critical,serverAuth"));
        if (!usage || X509_add_ext(certificate.get(), usage.get(), -1) != 1)
        {
            Fail(kOperation, "Could not create extended key usage extension");
        }
    }
    AddKeyIdentifiers(kOperation, authority.get(), certificate.get());
    if (!AddExtension(certificate.get(), nullptr, NID_subject_alt_name, HostListValue(hostNames)))
    {
        Fail(kOperation, "Could not create subject alternative name extension");
    }
    Sign(kOperation, certificate.get(), authorityKey.get());

    ChainListPtr chain(reinterpret_cast<STACK_OF(X509)*>(OPENSSL_sk_new_null()));
    if (includeAuthority && chain)
    {
        OPENSSL_sk_push(reinterpret_cast<OPENSSL_STACK*>(chain.get()), authority.get());
    }
    MakePkcs12(kOperation, password, key.get(), certificate.get(), chain.get(), defaultAlgorithms, pkcs12);
}

void CUnixCertificationAuthorityManager::CreateCertificateRequest(
    const std::string& cn, const std::string& ou, const std::string& o, const std::string& l,
    const std::string& st, const std::string& c, const std::string& /*unused*/, std::string& subject,
    ByteVector& requestDer, ByteVector& privateKeyPem, int keySize)
{
    static const char* const kOperation = "CreateCertificateRequest";
    CheckCryptoLibrary(false);
    PkeyPtr key(EVP_PKEY_new());
    if (!key)
    {
        Fail(kOperation, "Could not allocate certificate key");
    }
    RSA* rsa = AttachNewRsaKey(kOperation, key.get(), keySize);
    X509ReqPtr request(X509_REQ_new());
    if (!request)
    {
        Fail(kOperation, "Could not allocate certificate request");
    }
    X509_REQ_set_version(request.get(), 0);
    X509_REQ_set_pubkey(request.get(), key.get());
    subject = GetCertSubject(cn, ou, o, l, st, c, X509_REQ_get_subject_name(request.get()));
    if (X509_REQ_sign(request.get(), key.get(), EVP_sha256()) <= 0)
    {
        Fail(kOperation, "Could not sign certificate request");
    }
    WriteDer(requestDer, [&](unsigned char** at) { return i2d_X509_REQ(request.get(), at); });

    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
    {
        Fail(kOperation, "Could not allocate private key BIO serialization");
    }
    PEM_write_bio_RSAPrivateKey(bio.get(), rsa, nullptr, nullptr, 0, nullptr, nullptr);
    privateKeyPem.clear();
    unsigned char piece[1024];
    for (int read = BIO_read(bio.get(), piece, sizeof(piece)); read >= 1;
         read = BIO_read(bio.get(), piece, sizeof(piece)))
    {
        privateKeyPem.insert(privateKeyPem.end(), piece, piece + read);
    }
}

}  // namespace Brix::Common::Library::CertificationAuthority::Unix
