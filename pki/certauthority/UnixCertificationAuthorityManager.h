/*
 * Implements the certificate interface on OpenSSL while keeping OpenSSL's own headers out of the
 * files that include it. PKCS#12 bytes, passwords and certificates arrive with each call and
 * results leave through reference parameters, so an object keeps no key or certificate between
 * calls. What it does keep is the binding handle and two provider pointers, set up by the
 * constructor before other members are used. The static helpers work on raw OpenSSL pointers and
 * need no object.
 */
#pragma once
// The certification authority manager over the run-time bound OpenSSL: it
// keeps the library initialised through its own binding handle and loads the
// "default" and "legacy" providers (the legacy one carries the RC2 and 3DES
// of the legacy PKCS#12 form).

#include <boost/thread/mutex.hpp>
#include <string>

#include "infrastructure/openssl/OpenSslInitializer.h"
#include "pki/certauthority/CertificationAuthorityManager.h"

// These tags must stay at global scope: declared inside the namespace they would name new,
// unrelated types that do not match OpenSSL's X509, EVP_PKEY and the rest.
struct x509_st;
struct X509_name_st;
struct evp_pkey_st;
// OpenSSL uses this one struct for ASN1_TIME as well as other ASN.1 strings, so the compiler does
// not stop a caller from passing a non-time value to ConvertAsn1Time.
struct asn1_string_st;
struct ossl_provider_st;
// The struct behind STACK_OF(X509), which lets a chain from ParsePkcs12 be put into a ChainPtr.
struct stack_st_X509;

namespace Brix::Common::Library::CertificationAuthority::Unix
{

class CUnixCertificationAuthorityManager final : public CCertificationAuthorityManager
{
public:
    /// Throws what the binding's initialisation throws; missing providers stay null.
    CUnixCertificationAuthorityManager();
    // The body runs before m_initializer is destroyed, so the binding handle is still held while
    // it executes.
    ~CUnixCertificationAuthorityManager() override;
    // A copy would hold the same raw provider pointers as its source. Deleting the copy operations
    // also leaves the class without implicit moves.
    CUnixCertificationAuthorityManager(const CUnixCertificationAuthorityManager&) = delete;
    CUnixCertificationAuthorityManager& operator=(const CUnixCertificationAuthorityManager&) = delete;

    // The name parts are adjacent strings in the order cn, ou, o, l, st, c, so swapped arguments
    // still compile.
    void CreateSelfSignedCertificate(const std::vector<std::string>& hostNames, const std::string& cn,
                                     const std::string& ou, const std::string& o, const std::string& l,
                                     const std::string& st, const std::string& c,
                                     const PointInTime& notBefore, const PointInTime& notAfter,
                                     const std::string& password, bool defaultAlgorithms, ByteVector& pkcs12,
                                     ByteVector& certificateDer) override;
    void CreateCertificationAuthority(const std::string& cn, const std::string& ou, const std::string& o,
                                      const std::string& l, const std::string& st, const std::string& c,
                                      const PointInTime& notBefore, const PointInTime& notAfter,
                                      const std::string& password, bool defaultAlgorithms,
                                      std::string& subject, ByteVector& pkcs12,
                                      ByteVector& certificateDer) override;
    // Two passwords of the same type are taken: the first belongs to the authority's PKCS#12 file,
    // the later one to the new file. Issuer name and serial number are each handed out twice, as
    // text and as bytes.
    void CreatePeerCertificate(const std::string& authorityPassword, const ByteVector& authorityPkcs12,
                               const std::vector<std::string>& hostNames, const std::string& cn,
                               const std::string& ou, const std::string& o, const std::string& l,
                               const std::string& st, const std::string& c, const PointInTime& notBefore,
                               const PointInTime& notAfter, const std::string& password,
                               bool defaultAlgorithms, bool includeAuthority, bool serverAuthentication,
                               std::string& subject, std::string& issuerName, std::string& serialNumber,
                               ByteVector& issuerNameDer, ByteVector& serialNumberBytes,
                               ByteVector& pkcs12) override;
    void CreateCertificateRequest(const std::string& cn, const std::string& ou, const std::string& o,
                                  const std::string& l, const std::string& st, const std::string& c,
                                  const std::string& unused, std::string& subject, ByteVector& requestDer,
                                  ByteVector& privateKeyPem, int keySize) override;
    // Takes a ByteString, whereas the creating methods fill a ByteVector. Convert by iterators or
    // explicit length, since a conversion as a C string would end at the first zero byte.
    void GetPkcs12CertificateInfo(const ByteString& pkcs12, const std::string& password,
                                  ByteString& certificateDer, std::string& subject, std::string& issuer,
                                  std::string& serialNumber, std::string& alternativeNames,
                                  PointInTime& notBefore, PointInTime& notAfter,
                                  std::vector<ByteString>& chain, bool& sha1) override;
    void ParseDerCertificate(const ByteString& certificateDer, std::string& subject, std::string& issuer,
                             std::string& serialNumber, std::string& alternativeNames, PointInTime& notBefore,
                             PointInTime& notAfter) override;
    ByteString ConvertPemToDer(const std::string& pem) override;
    bool IsPemCertificate(const std::string& text) override;
    void FillCertificateChain(std::vector<ByteString>& chain) override;
    // A signature the library produces as 01 02 03 is handed out as 03 02 01. VerifySignature
    // expects that reversed form, and the same sha256 value as used for signing.
    void SignMessage(const ByteString& pkcs12, const std::string& password, const ByteString& data,
                     bool sha256, ByteString& signature, ByteString& certificateDer,
                     std::string& issuerName) override;
    void VerifySignature(const ByteString& data, const ByteString& certificateDer,
                         const ByteString& signature, bool sha256) override;
    std::optional<std::string> GetCryptoLibraryVersion() override;

    /// The name text of an X.509 name: "key=value;" per entry in the name's
    /// order, "ST" written as "S".
    static std::string GetCertNameFromX509Name(X509_name_st* name);

    /// The point in time of a certificate time; the epoch when it cannot be computed.
    static PointInTime ConvertAsn1Time(const asn1_string_st* time);

    /// Opens a PKCS#12 file; the caller frees what it hands out.
    static void ParsePkcs12(const ByteString& pkcs12, const std::string& password, evp_pkey_st** key,
                            x509_st** certificate, stack_st_X509** chain);

private:
    static bool CheckCryptoLibrary(bool throwOnMissing);
    // The six outputs match those of ParseDerCertificate in type and order.
    static void ReadCertificateInfo(x509_st* certificate, std::string& subject, std::string& issuer,
                                    std::string& serialNumber, std::string& alternativeNames,
                                    PointInTime& notBefore, PointInTime& notAfter);

    /// Guards the reading, signing and verification operations across all managers.
    static boost::mutex m_gCertificationAuthorityManagerMutex;

    // Declared ahead of the provider pointers, so it is initialised before them and before the
    // constructor's body runs.
    Shared::Library::OpenSSL::Initializer m_initializer;
    // OpenSSL 3 stops loading its default provider by itself once another one is loaded
    // explicitly, so it has to be loaded alongside the legacy one.
    ossl_provider_st* m_defaultProvider = nullptr;
    // May be null after a successful construction; RC2 is then unavailable, and PKCS#12 files
    // encrypted with it cannot be opened.
    ossl_provider_st* m_legacyProvider = nullptr;
};

}  // namespace Brix::Common::Library::CertificationAuthority::Unix
