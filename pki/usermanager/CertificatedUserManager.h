#pragma once
// The server's trust manager for certificates: one verification store for
// outgoing connections (the database's certificates, the system store and
// the shipped public roots) and one for incoming connections (only the
// database's certificates, with the system's revocation lists); it
// authenticates peers by their certificate chains and verifies the servers
// this server connects to.
#include "pki/certificates/X509Certificate.h"
#include "pki/chain/VerificationStore.h"
#include "pki/stores/CertificateStore.h"
#include "pki/usermanager/CertStoreReadMapper.h"
#include "pki/usermanager/CertStoreReadMapperAdapter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Brix::Common::Library::CertificateUserManager
{

/// User name and password of a proxy that asks for them.
struct ProxyCredentials
{
    std::string User;
    std::string Password;
};

/// The proxy of the online trust-list download.
struct OnlineProxySettings
{
    std::string Host;
    uint16_t Port = 0;
    /// Retry without the proxy when the download through it fails.
    bool DirectFallback = false;
    std::optional<ProxyCredentials> Credentials;
};

/// What the online download names besides the proxy: the directory where
/// downloaded revocation data is kept, and the product type and version the
/// HTTP client sends.
struct DownloadSettings
{
    std::string RevocationCacheDirectory;
    std::string ProductType;
    std::string ProductVersion;
};

/// Settings of the manager.
struct CertificateUserManagerSettings
{
    /// The shipped roots file of the outgoing verification (PEM); empty: none.
    std::string RootsFile;
    /// The maker's own domains, whose hosts get the online trust-list check.
    std::vector<std::string> MakerDomains;
    /// The system store's directories; unset: the system's own.
    std::optional<std::vector<std::string>> SystemDirectories;
    /// The base address of the maker's public-key-infrastructure endpoint.
    std::string PkiEndpoint;
    /// Where the trust lists lie under the endpoint; empty: no online check.
    std::string TrustListLocation;
    /// The product name and version of the online download's User-Agent.
    std::string UserAgentProduct;
    std::string UserAgentVersion;
    std::optional<OnlineProxySettings> Proxy;
};

/// A point in time in UTC.
struct UtcTime
{
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t Day = 0;
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Second = 0;
};

/// What `CheckExpiration` tells about the leaf besides its result.
struct ExpirationDetails
{
    std::string Subject;
    std::string Issuer;
    /// The serial number bytes as lowercase hexadecimal.
    std::string Serial;
    UtcTime NotBefore;
    UtcTime NotAfter;
};

class CCertificatedUserManager
{
public:
    static constexpr int32_t kPeerAgent = 1;
    static constexpr int32_t kPeerServer = 3;

    /// Results of `CheckExpiration`.
    static constexpr int32_t kValid = 0;
    static constexpr int32_t kNotValidNow = 1;
    static constexpr int32_t kNotValidAtHorizon = 2;
    static constexpr int32_t kLeafExpiresBeforeHorizon = 3;
    static constexpr int32_t kAuthorityExpiresBeforeHorizon = 4;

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

    /// Verifies the chain against the trust list of the maker's endpoint;
    /// run only for the maker's hosts after a local failure.
    int32_t VerifyChainOnline(const uint8_t* chain, size_t size, uint32_t& status);
    /// The proxy and download settings are replaced and read under the
    /// store's lock, so verifications running meanwhile see either the old
    /// or the new values, never a mix.
    void SetProxySettings(std::optional<OnlineProxySettings> proxy);
    /// Product type and version replace the User-Agent's product and version
    /// of the construction settings.
    void SetDownloadSettings(DownloadSettings download);
    std::optional<OnlineProxySettings> GetProxySettings() const;
    DownloadSettings GetDownloadSettings() const;

    /// Builds the leaf's chain over the outgoing stores with `authorities` as
    /// extra certificates; `root` gets the anchor's DER bytes. `error` gets
    /// notes on skipped authorities even on success.
    bool BuildCertificateChain(const std::vector<uint8_t>& leaf,
                               const std::vector<std::vector<uint8_t>>& authorities,
                               std::vector<uint8_t>& root, std::string& error);
    /// Whether the chain is valid now and still in `days` days (the k* results).
    int32_t CheckExpiration(const std::vector<uint8_t>& leaf,
                            const std::vector<std::vector<uint8_t>>& authorities, int32_t days,
                            ExpirationDetails& details, std::string& error);
    /// The same judged at `now` (seconds since 1970) instead of the system time.
    int32_t CheckExpiration(const std::vector<uint8_t>& leaf,
                            const std::vector<std::vector<uint8_t>>& authorities, int32_t days,
                            ExpirationDetails& details, std::string& error, int64_t now);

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
    int32_t VerifyChainOnlineRound(const uint8_t* chain, size_t size, const OnlineProxySettings* proxy,
                                   const DownloadSettings& downloadSettings, uint32_t& status) const;

    CertificateUserManagerSettings m_settings;
    Pki::BuiltInRoots m_roots;
    // Guards the proxy and the download settings (m_settings.Proxy and
    // m_download); the rest of m_settings is fixed at construction.
    mutable std::mutex m_proxyMutex;
    DownloadSettings m_download;
    std::shared_ptr<CCertStoreReadMapperAdapter> m_outgoingAdapter;
    std::shared_ptr<Pki::CertStoreInterface> m_systemStore;
    std::shared_ptr<Pki::CertStoreInterface> m_outgoingComposite;
    Pki::CertificateStore* m_outgoing = nullptr;
    std::shared_ptr<CCertStoreReadMapperAdapter> m_incomingAdapter;
    std::shared_ptr<Pki::CertStoreInterface> m_crlOnly;
    std::shared_ptr<Pki::CertStoreInterface> m_incomingComposite;
    Pki::CertificateStore* m_incoming = nullptr;
};

/// `VerifyServerCertificate` of the manager constructed last and not yet
/// destroyed; 24 without one.
int32_t VerifyServerCertificateWithCurrentManager(const uint8_t* chain, size_t size, const std::string& host);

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
