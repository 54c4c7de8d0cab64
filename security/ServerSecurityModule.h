#pragma once
// The server's security module: answers the security requests of the other
// modules on the bus, owns the security store's mapper, the certification
// authority manager and the certificate store, and starts the server's own
// certificate checks.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "kernel/module/CommonModule.h"
#include "security/PeerCertificateExpiryCheck.h"

namespace Brix::Common::Kernel
{
class IServerConfigurationResource;
class IConfigEngineModuleResource;
}  // namespace Brix::Common::Kernel

namespace Brix::Common::Module
{
class CFunctionCallMessageProcessor;
class IAuditLog;
}  // namespace Brix::Common::Module

namespace Brix::Common::Database
{
class ICertStoreReadMapper;
class ISecurityManagementMapper;
}  // namespace Brix::Common::Database

namespace Brix::Common::Library::CertificationAuthority
{
class CCertificationAuthorityManager;
}

namespace Brix::Common::Library::CertificateUserManager
{
class CCertificatedUserManager;
class ICertStoreReadMapper;
}  // namespace Brix::Common::Library::CertificateUserManager

namespace Brix::Kernel::ModuleHost
{
struct CertificateInfoData;
}

namespace Brix::Common::Message::Configuration
{
class CConfigurationChangedMessage;
}

namespace Brix::Common::Message::Security
{
class CAddCertificationAuthorityRequest;
class CAddCertificationAuthorityResponse;
class CCheckPeerCertificateExpiration;
class CCreateCertificationAuthorityRequest;
class CCreateCertificationAuthorityResponse;
class CCreatePeerCertificateAndPrivateKeyRequest;
class CCreatePeerCertificateAndPrivateKeyResponse;
class CCreateUserContextRequest;
class CCreateUserContextResponse;
class CExportPeerCertificateAndPrivateKeyRequest;
class CExportPeerCertificateAndPrivateKeyResponse;
class CExportServerAssistedCertificate;
class CGetCertificateIssuerRequest;
class CGetUserStateRequest;
class CGetUserStateResponse;
class CModifyCertificateDescriptionRequest;
class CModifyCertificateDescriptionResponse;
class CRemoveCertificationAuthorityRequest;
class CRemoveCertificationAuthorityResponse;
class CRevokePeerCertificateRequest;
class CRevokePeerCertificateResponse;
class CSetUserStateRequest;
class CSetUserStateResponse;
class CVerifyHttpsCertificateRequest;
class CVerifyHttpsCertificateResponse;
class CVerifyUserRequest;
class CVerifyUserResponse;
}  // namespace Brix::Common::Message::Security

namespace Brix::Security::Server
{

class CCertificateCache;
class CDirectoryTrust;

namespace Platform
{
class CDomainUsersManager;
}

/// The security module. Its handlers run on two message-processor threads:
/// the main one (every request but the two verifications, one at a time) and
/// the verification one (`CVerifyUserRequest`, `CVerifyHttpsCertificateRequest`),
/// which never waits for the main one. Handlers report failure only by
/// throwing; the bindings turn that into the error reply.
class CServerSecurityModule : public Brix::Common::Module::CCommonModule
{
public:
    class CServerAssistedCertExporter;

    CServerSecurityModule();
    ~CServerSecurityModule() override;

    std::string GetName() const override { return "CServerSecurityModule"; }

    /// The host of the certificate revocation endpoint the certificate store
    /// downloads from; it also names the revocation cache directory under
    /// the program data.
    static constexpr const char* kRevocationEndpointHost = "revocation.hubcore.invalid";

    /// The valid UTF-8 of `bytes`: broken, overlong, surrogate and
    /// out-of-range sequences are dropped, the rest is kept as it is. Every
    /// text handed to the certificate store passes through it.
    static std::string RemoveInvalidUtf8(std::string_view bytes);

    // ---- Configuration changes (ServerSecurityModule.cpp) ----

    /// Applies the server's proxy settings to the certificate store and
    /// queues the server peer certificate expiry check with 90 days.
    void OnConfigurationChanged(
        const std::shared_ptr<Brix::Common::Message::Configuration::CConfigurationChangedMessage>& message);
    /// Reads the server's connectivity proxy and applies it to the
    /// certificate store.
    void UpdateProxySettings();

    // ---- User contexts and console user state (UserContextHandlers.cpp) ----

    std::shared_ptr<Brix::Common::Message::Security::CCreateUserContextResponse> CreateUserContext(
        const std::shared_ptr<Brix::Common::Message::Security::CCreateUserContextRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CGetUserStateResponse> GetUserState(
        const std::shared_ptr<Brix::Common::Message::Security::CGetUserStateRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CSetUserStateResponse> SetUserState(
        const std::shared_ptr<Brix::Common::Message::Security::CSetUserStateRequest>& request);
    /// Tells the other modules that user contexts may have changed; called by
    /// the security store after it rebuilt the objects' access lists, on its
    /// own thread.
    void OnObjectsAclRebuilt();

    // ---- Certification authorities (CertificationAuthorityHandlers.cpp) ----

    std::shared_ptr<Brix::Common::Message::Security::CAddCertificationAuthorityResponse>
    AddCertificationAuthority(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CAddCertificationAuthorityRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CCreateCertificationAuthorityResponse>
    CreateCertificationAuthority(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CCreateCertificationAuthorityRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Security::CModifyCertificateDescriptionResponse>
    ModifyCertificateDescription(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CModifyCertificateDescriptionRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Security::CRemoveCertificationAuthorityResponse>
    RemoveCertificationAuthority(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CRemoveCertificationAuthorityRequest>&
            request);

    // ---- Peer certificates (PeerCertificateHandlers.cpp) ----

    std::shared_ptr<Brix::Common::Message::Security::CCreatePeerCertificateAndPrivateKeyResponse>
    CreatePeerCertificateAndPrivateKey(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CCreatePeerCertificateAndPrivateKeyRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Security::CExportPeerCertificateAndPrivateKeyResponse>
    ExportPeerCertificateAndPrivateKey(
        const std::shared_ptr<Brix::Common::Message::Security::CExportPeerCertificateAndPrivateKeyRequest>&
            request);
    /// Sends its answer, error replies included, itself.
    void GetCertificateIssuer(
        const std::shared_ptr<Brix::Common::Message::Security::CGetCertificateIssuerRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CRevokePeerCertificateResponse> RevokePeerCertificate(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CRevokePeerCertificateRequest>& request);
    /// Describes a certificate that a setting holds (blob, password,
    /// certificate type); 0 when `record` is filled. The configuration
    /// engine's certificate-information provider.
    static std::uint32_t GetCertificateInfo(
        Brix::Common::Library::CertificationAuthority::CCertificationAuthorityManager* manager,
        const std::string& data, const std::string& password, std::uint32_t type,
        Brix::Kernel::ModuleHost::CertificateInfoData& record);

    // ---- Certificate verification (CertificateVerificationHandlers.cpp) ----

    std::shared_ptr<Brix::Common::Message::Security::CVerifyUserResponse> VerifyCertificatedUser(
        const std::shared_ptr<Brix::Common::Message::Security::CVerifyUserRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CVerifyHttpsCertificateResponse> VerifyHttpsCertificate(
        const std::shared_ptr<Brix::Common::Message::Security::CVerifyHttpsCertificateRequest>& request);

    // ---- Server peer certificate expiry (PeerCertificateExpiryHandlers.cpp) ----

    void CheckPeerCertificateExpiration(
        const std::shared_ptr<Brix::Common::Message::Security::CCheckPeerCertificateExpiration>& message);
    /// Replaces the clock the server's peer certificate is judged by; an
    /// empty clock restores the system's.
    void SetPeerCertificateClock(CPeerCertificateExpiryCheck::Clock clock)
    {
        m_peerCertificateCheck.SetClock(std::move(clock));
    }

    // ---- Server-assisted agent certificate export (ServerAssistedExportHandlers.cpp) ----

    /// Runs the export at most once per process.
    void ExportServerAssistedCertificate(
        const std::shared_ptr<Brix::Common::Message::Security::CExportServerAssistedCertificate>& message);

    // ---- What the handlers share ----

    const std::shared_ptr<Brix::Common::Database::ISecurityManagementMapper>& GetSecurityMapper() const
    {
        return m_securityMapper;
    }
    Brix::Common::Library::CertificationAuthority::CCertificationAuthorityManager* GetAuthorityManager() const
    {
        return m_authorityManager.get();
    }
    Brix::Common::Library::CertificateUserManager::CCertificatedUserManager* GetCertificateStore() const
    {
        return m_certificateStore.get();
    }
    const std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource>& GetServerConfiguration() const
    {
        return m_serverConfiguration;
    }
    CCertificateCache& GetCertificateCache() const { return *m_certificateCache; }
    /// The domain users manager made at initialisation; empty before.
    Platform::CDomainUsersManager* GetDomainUsersManager() const { return m_domainUsersManager.get(); }
    const std::shared_ptr<CServerAssistedCertExporter>& GetExporter() const { return m_exporter; }
    /// The identificator of this server's record; empty until the module has
    /// started.
    std::string GetServerIdentificator() const;

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;
    void OnStart() override;
    void OnPrepareStop() override;

private:
    /// Registers the built rows of the binding table (generated from
    /// security/data/security-bindings.tsv).
    void RegisterBindings(Brix::Common::Module::CFunctionCallMessageProcessor& main,
                          Brix::Common::Module::CFunctionCallMessageProcessor& verification);
    /// After a change of the stored authorities: reloads the certificate
    /// store and what directory searches over LDAPS trust.
    void RefreshAuthorities();
    /// Hands the stored authorities to the directory searches; a failure is
    /// logged and leaves them the system store.
    void StartDirectoryTrust(
        const std::shared_ptr<Brix::Common::Library::CertificateUserManager::ICertStoreReadMapper>&
            authorities);
    /// Posts the expiry check of the server's peer certificate with 90 days.
    void PostPeerCertificateCheck();
    /// Takes the certification authority the installer left in the program
    /// data directory into the security store (InstalledAuthority.h).
    void StoreInstalledAuthority(Brix::Common::Database::ICertStoreReadMapper& certificates);

    /// Set once by the export handler.
    std::atomic<bool> m_serverAssistedExported{false};
    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_mainProcessor;
    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_verificationProcessor;
    std::shared_ptr<Brix::Common::Database::ISecurityManagementMapper> m_securityMapper;
    std::unique_ptr<Platform::CDomainUsersManager> m_domainUsersManager;
    std::unique_ptr<Brix::Common::Library::CertificationAuthority::CCertificationAuthorityManager>
        m_authorityManager;
    std::unique_ptr<Brix::Common::Library::CertificateUserManager::CCertificatedUserManager>
        m_certificateStore;
    std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> m_serverConfiguration;
    std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource> m_configEngine;
    // Written by OnStart while the handlers may already run.
    mutable std::mutex m_serverIdentificatorMutex;
    std::string m_serverIdentificator;
    std::shared_ptr<CServerAssistedCertExporter> m_exporter;
    std::unique_ptr<CCertificateCache> m_certificateCache;
    // Empty when its file could not be made.
    std::unique_ptr<CDirectoryTrust> m_directoryTrust;
    CPeerCertificateExpiryCheck m_peerCertificateCheck{
        [this](const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) { SendMessage(message); }};

    friend class CServerAssistedCertExporter;
};

}  // namespace Brix::Security::Server
