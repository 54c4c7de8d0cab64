#pragma once
// The server's front to the cryptographic library for making and reading
// certificates and keys: certification authorities, self-signed and peer
// certificates, certificate requests, PKCS#12 and DER reading, message
// signing and verification. Failures are thrown as std::runtime_error.

#include <boost/date_time/posix_time/ptime.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brix::Common::Library::CertificationAuthority
{

using ByteVector = std::vector<unsigned char>;
using ByteString = std::string;
using PointInTime = boost::posix_time::ptime;

class CCertificationAuthorityManager
{
public:
    virtual ~CCertificationAuthorityManager() = default;

    virtual void CreateSelfSignedCertificate(const std::vector<std::string>& hostNames, const std::string& cn,
                                             const std::string& ou, const std::string& o,
                                             const std::string& l, const std::string& st,
                                             const std::string& c, const PointInTime& notBefore,
                                             const PointInTime& notAfter, const std::string& password,
                                             bool defaultAlgorithms, ByteVector& pkcs12,
                                             ByteVector& certificateDer) = 0;

    virtual void CreateCertificationAuthority(const std::string& cn, const std::string& ou,
                                              const std::string& o, const std::string& l,
                                              const std::string& st, const std::string& c,
                                              const PointInTime& notBefore, const PointInTime& notAfter,
                                              const std::string& password, bool defaultAlgorithms,
                                              std::string& subject, ByteVector& pkcs12,
                                              ByteVector& certificateDer) = 0;

    virtual void CreatePeerCertificate(
        const std::string& authorityPassword, const ByteVector& authorityPkcs12,
        const std::vector<std::string>& hostNames, const std::string& cn, const std::string& ou,
        const std::string& o, const std::string& l, const std::string& st, const std::string& c,
        const PointInTime& notBefore, const PointInTime& notAfter, const std::string& password,
        bool defaultAlgorithms, bool includeAuthority, bool serverAuthentication, std::string& subject,
        std::string& issuerName, std::string& serialNumber, ByteVector& issuerNameDer,
        ByteVector& serialNumberBytes, ByteVector& pkcs12) = 0;

    /// `unused` is carried by the interface and never read.
    virtual void CreateCertificateRequest(const std::string& cn, const std::string& ou, const std::string& o,
                                          const std::string& l, const std::string& st, const std::string& c,
                                          const std::string& unused, std::string& subject,
                                          ByteVector& requestDer, ByteVector& privateKeyPem, int keySize) = 0;

    virtual void GetPkcs12CertificateInfo(const ByteString& pkcs12, const std::string& password,
                                          ByteString& certificateDer, std::string& subject,
                                          std::string& issuer, std::string& serialNumber,
                                          std::string& alternativeNames, PointInTime& notBefore,
                                          PointInTime& notAfter, std::vector<ByteString>& chain,
                                          bool& sha1) = 0;

    virtual void ParseDerCertificate(const ByteString& certificateDer, std::string& subject,
                                     std::string& issuer, std::string& serialNumber,
                                     std::string& alternativeNames, PointInTime& notBefore,
                                     PointInTime& notAfter) = 0;

    /// The DER form of the first certificate in a PEM text; empty when none can be read.
    virtual ByteString ConvertPemToDer(const std::string& pem) = 0;

    /// True for a text that holds one PEM certificate block and no further PEM block.
    virtual bool IsPemCertificate(const std::string& text) = 0;

    /// Empties the list: chains are taken only from PKCS#12 files.
    virtual void FillCertificateChain(std::vector<ByteString>& chain) = 0;

    /// Signs the data with the key of the PKCS#12 file; the signature's bytes
    /// are handed out in reverse order.
    virtual void SignMessage(const ByteString& pkcs12, const std::string& password, const ByteString& data,
                             bool sha256, ByteString& signature, ByteString& certificateDer,
                             std::string& issuerName) = 0;

    /// Throws unless the byte-reversed signature verifies with the certificate's public key.
    virtual void VerifySignature(const ByteString& data, const ByteString& certificateDer,
                                 const ByteString& signature, bool sha256) = 0;

    virtual std::optional<std::string> GetCryptoLibraryVersion() = 0;
};

/// A new manager; throws what the library binding's initialisation throws.
std::unique_ptr<CCertificationAuthorityManager> CreateCertificationAuthorityManager();

}  // namespace Brix::Common::Library::CertificationAuthority
