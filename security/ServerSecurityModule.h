#pragma once
// The server's security module: answers the security requests of the other
// modules on the bus, owns the security store's mapper, the certification
// authority manager and the certificate store, and starts the server's own
// certificate checks.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "kernel/module/CommonModule.h"
#include "security/PeerCertificateExpiryCheck.h"
#include "security/SecondFactor.h"
#include "security/Tokens.h"
#include "security/UserAccessLimiter.h"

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

namespace Brix::Common::Security
{
class CUserContext;
}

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
}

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
class CAuthenticateUserRequest;
class CAuthGrpcListRefreshTokensRequest;
class CAuthGrpcListRefreshTokensResponse;
class CAuthGrpcRefreshRequest;
class CAuthGrpcRefreshResponse;
class CAuthGrpcRemoveRefreshTokenRequest;
class CAuthGrpcRemoveRefreshTokenResponse;
class CGenerateOneTimeLoginTokenRequest;
class CGenerateOneTimeLoginTokenResponse;
class CRevokeRememberedDeviceTokenRequest;
class CRevokeRememberedDeviceTokenResponse;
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
// Two-factor settings of users and groups
class CModifyTwoFactorAuthenticationRequest;
class CModifyTwoFactorAuthenticationResponse;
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
// Security groups, native users, permission sets
class CChangeNativeUserPasswordRequest;
class CChangeNativeUserPasswordResponse;
class CCreateCompetenceRequest;
class CCreateCompetenceResponse;
class CCreateMappedDomainSecurityGroupRequest;
class CCreateMappedDomainSecurityGroupResponse;
class CCreateNativeUserRequest;
class CCreateNativeUserResponse;
class CGrantCompetencesToUserRequest;
class CGrantCompetencesToUserResponse;
class CListSecurityGroupsRequest;
class CListSecurityGroupsResponse;
class CModifyCompetenceRequest;
class CModifyCompetenceResponse;
class CModifyHomeGroupRequest;
class CModifyHomeGroupResponse;
class CModifyMappedDomainSecurityGroupRequest;
class CModifyMappedDomainSecurityGroupResponse;
class CModifyNativeUserRequest;
class CModifyNativeUserResponse;
class CModifyObjectPlacementRequest;
class CModifyObjectPlacementResponse;
class CRemoveCompetenceRequest;
class CRemoveCompetenceResponse;
class CRemoveMappedDomainSecurityGroupRequest;
class CRemoveMappedDomainSecurityGroupResponse;
class CRemoveNativeUserRequest;
class CRemoveNativeUserResponse;
class CRevokeCompetencesFromUserRequest;
class CRevokeCompetencesFromUserResponse;
class CUserContextsChangeResponse;
}  // namespace Brix::Common::Message::Security

namespace Brix::Security::Server
{

class CCertificateCache;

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
    // Second factor by time-based one-time passwords (TotpTwoFactorAuthentication.h)
    class CTotpTwoFactorAuthentication;
    // Second factor by the two-factor service (ServiceTwoFactorAuthentication.h)
    class CTwoFactorAuthentication;
    /// The two-factor service's API key and secret: the stored ones, unless
    /// the credentials request answers with another credential, which is
    /// then stored (TwoFactorCredentials.cpp).
    void GetTwoFactorCredentials(std::string& apiKey, std::string& apiSecret);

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

    // ---- Two-factor settings of users and groups (TwoFactorSettingsHandlers.cpp) ----

    /// Switches two-factor authentication of a native user or a mapped
    /// domain group on or off, sets its kind, unlocks a user; forgets the
    /// remembered devices of every user it reaches.
    std::shared_ptr<Brix::Common::Message::Security::CModifyTwoFactorAuthenticationResponse>
    ModifyTwoFactorAuthentication(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CModifyTwoFactorAuthenticationRequest>&
            request);

    // ---- Log-in and login tokens (LoginHandlers.cpp, LoginTokenHandlers.cpp) ----

    /// Sleeps for the rest of a log-in's minimum duration.
    using MinimumDurationSleeper = std::function<void(std::chrono::nanoseconds rest)>;
    static constexpr std::chrono::milliseconds kMinimumLoginDuration{700};

    /// Logs a console user in; sends its answer (response or error reply)
    /// itself, no sooner than 700 ms after it started.
    void AuthenticateUser(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CAuthenticateUserRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CGenerateOneTimeLoginTokenResponse>
    GenerateOneTimeLoginToken(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CGenerateOneTimeLoginTokenRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CAuthGrpcRefreshResponse> AuthGrpcRefresh(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CAuthGrpcRefreshRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CAuthGrpcRemoveRefreshTokenResponse>
    AuthGrpcRemoveRefreshToken(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CAuthGrpcRemoveRefreshTokenRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CAuthGrpcListRefreshTokensResponse>
    AuthGrpcListRefreshTokens(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CAuthGrpcListRefreshTokensRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CRevokeRememberedDeviceTokenResponse>
    RevokeRememberedDeviceToken(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CRevokeRememberedDeviceTokenRequest>& request);

    /// The refresh token under the digest, read from the store into memory
    /// when memory does not hold it; throws when it is unknown.
    CTokens::RefreshToken GetOrLoadRefreshToken(Brix::Common::Module::IAuditLog* auditLog,
                                                const CTokens::Digest& digest);
    /// True when the context's user holds one of the login-token rights.
    static bool HasAnyOrvathRight(const Brix::Common::Security::CUserContext& context);

    CTokens& GetTokens() { return m_tokens; }
    CUserAccessLimiter& GetAccessLimiter() { return m_accessLimiter; }
    /// Replaces the clock of the token store and the access limiter.
    void SetLoginClock(LoginClockPtr clock)
    {
        m_tokens.SetTimeProvider(clock);
        m_accessLimiter.SetTimeProvider(std::move(clock));
    }
    /// Replaces the sleeper of the minimum log-in duration; an empty one
    /// restores the real sleep.
    void SetMinimumDurationSleeper(MinimumDurationSleeper sleeper);
    /// Sleeps for the rest of the minimum duration since `start` (monotonic
    /// clock, nanoseconds).
    void WaitForMinimumDuration(std::int64_t start) const;

    // ---- Second factor kinds (SecondFactor.h) ----

    /// The kinds of second factor the module makes for its requests; the
    /// owner of each kind installs its creator here.
    CSecondFactorKinds& GetSecondFactorKinds() { return m_secondFactorKinds; }
    const CSecondFactorKinds& GetSecondFactorKinds() const { return m_secondFactorKinds; }

    // ---- Security groups and mapped domain groups (SecurityGroupHandlers.cpp) ----

    /// Makes the domain users manager that replaces the current one.
    using DomainUsersManagerFactory = std::function<std::unique_ptr<Platform::CDomainUsersManager>()>;
    /// Replaces the maker of domain users managers (an empty one restores
    /// this platform's) and the current manager by a new one of it. Not
    /// synchronised: call it before the module handles requests.
    void SetDomainUsersManagerFactory(DomainUsersManagerFactory factory);

    std::shared_ptr<Brix::Common::Message::Security::CListSecurityGroupsResponse> ListSecurityGroups(
        const std::shared_ptr<Brix::Common::Message::Security::CListSecurityGroupsRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CCreateMappedDomainSecurityGroupResponse>
    CreateMappedDomainSecurityGroup(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CCreateMappedDomainSecurityGroupRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Security::CModifyMappedDomainSecurityGroupResponse>
    ModifyMappedDomainSecurityGroup(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CModifyMappedDomainSecurityGroupRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Security::CRemoveMappedDomainSecurityGroupResponse>
    RemoveMappedDomainSecurityGroup(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CRemoveMappedDomainSecurityGroupRequest>&
            request);

    // ---- Native users and home groups (NativeUserHandlers.cpp) ----

    std::shared_ptr<Brix::Common::Message::Security::CCreateNativeUserResponse> CreateNativeUser(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CCreateNativeUserRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CModifyNativeUserResponse> ModifyNativeUser(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CModifyNativeUserRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CRemoveNativeUserResponse> RemoveNativeUser(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CRemoveNativeUserRequest>& request);
    /// Answers no sooner than the minimum log-in duration once the user is
    /// named by login or by identification alone.
    std::shared_ptr<Brix::Common::Message::Security::CChangeNativeUserPasswordResponse>
    ChangeNativeUserPassword(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CChangeNativeUserPasswordRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CModifyHomeGroupResponse> ModifyHomeGroup(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CModifyHomeGroupRequest>& request);

    // ---- Permission sets, grants and object placement (CompetenceHandlers.cpp) ----

    std::shared_ptr<Brix::Common::Message::Security::CCreateCompetenceResponse> CreateCompetence(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CCreateCompetenceRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CModifyCompetenceResponse> ModifyCompetence(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CModifyCompetenceRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CRemoveCompetenceResponse> RemoveCompetence(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CRemoveCompetenceRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CGrantCompetencesToUserResponse> GrantCompetencesToUser(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CGrantCompetencesToUserRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CRevokeCompetencesFromUserResponse>
    RevokeCompetencesFromUser(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CRevokeCompetencesFromUserRequest>& request);
    std::shared_ptr<Brix::Common::Message::Security::CModifyObjectPlacementResponse> ModifyObjectPlacement(
        Brix::Common::Module::IAuditLog& auditLog,
        const std::shared_ptr<Brix::Common::Message::Security::CModifyObjectPlacementRequest>& request);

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
    /// Posts the expiry check of the server's peer certificate with 90 days.
    void PostPeerCertificateCheck();
    // Security groups, native users, permission sets.
    /// Throws std::runtime_error "Unexpected application execution" on the
    /// server kind that has no mapped domain groups.
    void RefuseWithoutMappedDomainGroups() const;
    /// A new domain users manager in place of the current one, so that no
    /// domain answer cached before a change of the mapped groups is used.
    void ReplaceDomainUsersManager();
    /// Makes the notice read-only and posts it on the bus.
    void SendUserContextsChange(
        const std::shared_ptr<Brix::Common::Message::Security::CUserContextsChangeResponse>& notice);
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
    // Log-in and login tokens: used only from the main processor thread.
    CTokens m_tokens;
    CUserAccessLimiter m_accessLimiter;
    MinimumDurationSleeper m_minimumDurationSleeper;
    // Security groups, native users, permission sets.
    DomainUsersManagerFactory m_domainUsersManagerFactory;
    // Second factor kinds.
    CSecondFactorKinds m_secondFactorKinds;
    CPeerCertificateExpiryCheck m_peerCertificateCheck{
        [this](const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) { SendMessage(message); }};

    friend class CServerAssistedCertExporter;
};

}  // namespace Brix::Security::Server
