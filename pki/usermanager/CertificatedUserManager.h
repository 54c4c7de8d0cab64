#pragma once
// The server's trust manager for certificates: one verification store for
// outgoing connections (the database's certificates, the system store and
// the shipped public roots) and one for incoming connections (only the
// database's certificates, with the system's revocation lists); it
// authenticates peers by their certificate chains and verifies the servers
// this server connects to.
#include "pki/certificates/X509Certificate.h"
#include "pki/stores/CertificateStore.h"
#include "pki/usermanager/CertStoreReadMapper.h"
#include "pki/usermanager/CertStoreReadMapperAdapter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brix::Common::Library::CertificateUserManager
{

/// Settings of the manager.
struct CertificateUserManagerSettings
{
    /// The shipped roots file of the outgoing verification (PEM); empty: none.
    std::string RootsFile;
    /// The maker's own domains, whose hosts get the online trust-list check.
    std::vector<std::string> MakerDomains;
    /// The system store's directories; unset: the system's own.
    std::optional<std::vector<std::string>> SystemDirectories;
};

class CCertificatedUserManager
{
public:
    static constexpr int32_t kPeerAgent = 1;
    static constexpr int32_t kPeerServer = 3;

    CCertificatedUserManager(ICertStoreReadMapperPtr mapper, ErrorReporter reporter, bool verifyIncoming,
                             CertificateUserManagerSettings settings = {});
    ~CCertificatedUserManager();
    CCertificatedUserManager(const CCertificatedUserManager&) = delete;
    CCertificatedUserManager& operator=(const CCertificatedUserManager&) = delete;

    /// The peer's leaf certificate and kind; throws on every failure.
    Pki::CountedPtr<Pki::X509Certificate> Authenticate(const uint8_t* chain, size_t size,
                                                       const std::string& host, bool skipHostCheck,
                                                       int32_t& peerKind);
    /// A trust-result code; `error` says why not 0.
    int32_t VerifyServerCertificate(const uint8_t* chain, size_t size, const std::string& host,
                                    std::string& error);

    static std::string DescribeCertificate(const Pki::CountedPtr<Pki::X509Certificate>& certificate);
    /// Throws unless a DNS or IP alternative name of the certificate matches.
    static void VerifyDnsSubjectAltName(const Pki::CountedPtr<Pki::X509Certificate>& certificate,
                                        const std::string& host);
    static Pki::CountedPtr<Pki::X509Certificate> ParseCertificate(const uint8_t* der, size_t size);

    bool InvalidateCertificateStores();
    std::vector<Pki::CountedPtr<Pki::X509Certificate>> GetTrustedCertificates();

private:
    int32_t Verify(Pki::CertificateStore* store, const uint8_t* chain, size_t size, uint32_t* status) const;
    bool IsMakerHost(const std::string& host) const;

    CertificateUserManagerSettings m_settings;
    std::shared_ptr<CCertStoreReadMapperAdapter> m_outgoingAdapter;
    std::shared_ptr<Pki::CertStoreInterface> m_systemStore;
    std::shared_ptr<Pki::CertStoreInterface> m_outgoingComposite;
    Pki::CertificateStore* m_outgoing = nullptr;
    std::shared_ptr<CCertStoreReadMapperAdapter> m_incomingAdapter;
    std::shared_ptr<Pki::CertStoreInterface> m_crlOnly;
    std::shared_ptr<Pki::CertStoreInterface> m_incomingComposite;
    Pki::CertificateStore* m_incoming = nullptr;
};

/// The payload of a chain blob: a 32-bit little-endian length and that many bytes.
std::vector<uint8_t> ExtractCertificateChainData(const uint8_t* blob, size_t size);
/// The value after the first "CN=" up to the next comma.
std::string GetCommonName(const std::string& subject);
/// Host-name pattern matching: without regard to case, a wildcard only as the
/// whole left-most label.
bool MatchHostNamePattern(const std::string& pattern, const std::string& host);
/// Whether `host` is `domain` or lies under it, on a label boundary, without
/// regard to case.
bool IsInDomain(const std::string& host, const std::string& domain);

}  // namespace Brix::Common::Library::CertificateUserManager
