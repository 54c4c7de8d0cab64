/*
 * Sets up the security module from the kernel's resources, runs its start-up work and withdraws
 * its callbacks when it ends. OnInitialize builds the mappers' users in dependency order and
 * subscribes to messages last, so a handler finds its helpers in place. OnStart relies on all of
 * that, and OnPrepareStop and the destructor take back the two callbacks that point into the
 * module. The proxy settings are read again on each configuration change and replaced as a whole.
 * The server identificator is shared under a mutex.
 */
#include "security/ServerSecurityModule.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "database/interfaces/DatabaseResource.h"
#include "database/security/CertStoreReadMapper.h"
#include "database/security/SecurityManagementMapper.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/ConfigEngineModuleResource.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/security/SystemUser.h"
#include "messages/catalogue/Configuration.h"
#include "messages/catalogue/Security.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "pki/usermanager/CertificatedUserManager.h"
#include "security/CertificateCache.h"
#include "security/DirectoryTrust.h"
#include "security/DomainUsersManager.h"
#include "security/InstalledAuthority.h"
#include "security/SecurityLog.h"
#include "security/ServerAssistedCertExporter.h"

namespace Brix::Security::Server
{

namespace
{

using Brix::Common::Kernel::ResourceType;
namespace TraceLog = Brix::Common::TraceLog;
namespace CertificateUserManager = Brix::Common::Library::CertificateUserManager;

// Used for the check at start and for the one posted after each configuration change.
constexpr std::int32_t kPeerCertificateCheckDays = 90;
// The variable's value is the target directory of the export.
constexpr const char* kExportVariable = "QUOR_EXPORT_SA_AGENT_CERT";
// The response types of the module's own requests: the two-factor service
// credentials and the generated reports.
constexpr Brix::Common::Kernel::MessageType kTwoFactorCredentialsResponse{459};
constexpr Brix::Common::Kernel::MessageType kGenerateReportResponse{200};

/// The certificate store's errors, on the common logger.
void LogStoreError(const std::string& text)
{
    TraceLog::LoggersModuleState::GetLoggerForScope(TraceLog::LoggerScope::Common)
        ->error("ServerSecurityModule:{}", text);
}

}  // namespace

CServerSecurityModule::CServerSecurityModule() : m_certificateCache(std::make_unique<CCertificateCache>()) {}

// `m_configEngine` is set early in OnInitialize, so it is null for a module that was created but
// never initialized.
CServerSecurityModule::~CServerSecurityModule()
{
    // The provider refers to the authority manager: withdrawn before it goes.
    if (m_configEngine)
    {
        m_configEngine->RestoreDefaultCertificateInfoProvider();
    }
}

// Returns a copy made while the lock is held, so a caller never reads the string while OnStart
// assigns it.
std::string CServerSecurityModule::GetServerIdentificator() const
{
    std::lock_guard lock(m_serverIdentificatorMutex);
    return m_serverIdentificator;
}

void CServerSecurityModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources)
{
    m_serverConfiguration = resources->GetResourceAs<Brix::Common::Kernel::IServerConfigurationResource>(
        ResourceType::ServerConfiguration);
    m_configEngine = resources->GetResourceAs<Brix::Common::Kernel::IConfigEngineModuleResource>(
        ResourceType::ConfigEngine);
    const auto database =
        resources->GetResourceAs<Brix::Common::Kernel::IDatabaseResource>(ResourceType::Database);

    // The cast gives null for a missing mapper as well as for one of another type. Nearly every
    // handler needs this mapper, so the module refuses to start without it.
    m_securityMapper = std::dynamic_pointer_cast<Brix::Common::Database::ISecurityManagementMapper>(
        database->GetMapper(Brix::Common::Database::ISecurityManagementMapper::kMapperType));
    if (!m_securityMapper)
    {
        throw std::runtime_error("CServerSecurityModule: Security management mapper is not available");
    }
    m_securityMapper->InitializeAcl();

    // Unlike the security mapper, this one may be null: initialization goes on and only the steps
    // that need it are skipped.
    const auto certificateMapper =
        std::dynamic_pointer_cast<Brix::Common::Database::ICertStoreReadMapper>(database->GetMapper(
            static_cast<std::int32_t>(Brix::Common::Database::MapperType::CertStoreReadMapper)));

    m_domainUsersManager = Platform::CreateDomainUsersManager();

    m_authorityManager = Brix::Common::Library::CertificationAuthority::CreateCertificationAuthorityManager();
    if (m_authorityManager)
    {
        if (const auto version = m_authorityManager->GetCryptoLibraryVersion())
        {
            SecurityLog()->info("Initialized CertificationAuthorityManager with crypto library: \"{}\"",
                                *version);
        }
    }

    // Both are passed on as references, so neither may be null here.
    if (certificateMapper && m_authorityManager)
    {
        StoreInstalledAuthority(*certificateMapper);
    }

    CertificateUserManager::CertificateUserManagerSettings settings;
    settings.PkiEndpoint = std::string("http://") + kRevocationEndpointHost + "/";
    // Created after the installed authority was stored. The error callback is a plain function
    // without module state, so it stays valid however long the store keeps it.
    m_certificateStore = std::make_unique<CertificateUserManager::CCertificatedUserManager>(
        certificateMapper, &LogStoreError, true, std::move(settings));
    StartDirectoryTrust(certificateMapper);

    // The lambda holds a bare pointer to the authority manager. That manager must therefore not be
    // replaced while the provider is installed, and the destructor withdraws the provider first.
    m_configEngine->SetCertificateInfoProvider(
        [manager = m_authorityManager.get()](const std::string& data, const std::string& password,
                                             std::uint32_t type,
                                             Brix::Kernel::ModuleHost::CertificateInfoData& record)
        { return GetCertificateInfo(manager, data, password, type, record); });

    m_mainProcessor = std::make_shared<Brix::Common::Module::CFunctionCallMessageProcessor>();
    m_verificationProcessor = std::make_shared<Brix::Common::Module::CFunctionCallMessageProcessor>();
    // Must come before the subscriptions, which take their message types from the processors; an
    // unfilled processor would subscribe to nothing.
    RegisterBindings(*m_mainProcessor, *m_verificationProcessor);

    SubscribeWithProcessor(m_mainProcessor->GetMessageTypes(), m_mainProcessor);
    SubscribeWithProcessor(m_verificationProcessor->GetMessageTypes(), m_verificationProcessor);
    // These answers belong to requests the module sends itself, so they are subscribed by type
    // alone, without a processor.
    std::vector<Brix::Common::Kernel::MessageType> responses{kTwoFactorCredentialsResponse,
                                                             kGenerateReportResponse};
    SubscribeMessages(responses);

    // The exporter keeps a reference to this module and uses its mapper and authority manager,
    // which exist by now.
    m_exporter = std::make_shared<CServerAssistedCertExporter>(*this);
}

void CServerSecurityModule::OnStart()
{
    UpdateProxySettings();
    const auto& installation = GetInstallConfiguration();
    // The host name is appended to the data directory directly, so that directory must already end
    // with a separator.
    m_certificateStore->SetDownloadSettings(
        {RemoveInvalidUtf8(installation->GetProgramDataDirectory() + kRevocationEndpointHost + "/"),
         RemoveInvalidUtf8(std::to_string(installation->GetProductType())),
         RemoveInvalidUtf8(installation->GetProductVersion())});

    // A module that is already stopping installs no callback and starts no check.
    if (!IsStopping())
    {
        // The callback captures `this`, so it must be gone before the module is; OnPrepareStop
        // replaces it with an empty one.
        m_securityMapper->SetAclChangedCallback([this] { OnObjectsAclRebuilt(); });
        auto check = std::make_shared<Brix::Common::Message::Security::CCheckPeerCertificateExpiration>();
        check->SetDays(kPeerCertificateCheckDays);
        check->SetReadOnly();
        // Called directly, so the check has finished before the next step. Later checks go out as
        // messages.
        CheckPeerCertificateExpiration(check);
        // The store is asked before the lock is taken, so readers of the identificator wait only
        // for the assignment and not for the query.
        const std::string identificator =
            m_securityMapper->GetServerIdentificator(installation->GetProductInstanceID());
        std::lock_guard lock(m_serverIdentificatorMutex);
        m_serverIdentificator = identificator;
    }

    // Null means the variable is not set. A variable set to an empty value still sends the
    // message; the export then fails when WriteToFile refuses the empty directory.
    if (const char* directory = std::getenv(kExportVariable))
    {
        SecurityLog()->info(
            "QUOR_EXPORT_SA_AGENT_CERT environment variable is set, server-assisted certificate will be "
            "exported.");
        auto message = std::make_shared<Brix::Common::Message::Security::CExportServerAssistedCertificate>();
        message->SetPath(directory);
        SendMessage(message);
    }
}

void CServerSecurityModule::OnPrepareStop()
{
    m_securityMapper->SetAclChangedCallback({});
}

void CServerSecurityModule::OnConfigurationChanged(
    const std::shared_ptr<Brix::Common::Message::Configuration::CConfigurationChangedMessage>&)
{
    // The proxy is updated before the check is posted, so work started by that message finds the
    // new settings.
    UpdateProxySettings();
    PostPeerCertificateCheck();
}

// Posts the check as a message, so the configuration handler does not call the check itself.
void CServerSecurityModule::PostPeerCertificateCheck()
{
    auto check = std::make_shared<Brix::Common::Message::Security::CCheckPeerCertificateExpiration>();
    check->SetDays(kPeerCertificateCheckDays);
    check->SetReadOnly();
    SendMessage(check);
}

void CServerSecurityModule::UpdateProxySettings()
{
    const auto read = m_serverConfiguration->GetProxySettings();
    std::optional<CertificateUserManager::OnlineProxySettings> proxy = m_certificateStore->GetProxySettings();
    if (!read.enabled)
    {
        // A disabled proxy clears the stored value at once; host and credentials are not looked
        // at.
        m_certificateStore->SetProxySettings(std::nullopt);
        return;
    }
    if (!read.host.empty())
    {
        if (!proxy)
        {
            proxy.emplace();
        }
        proxy->Host = RemoveInvalidUtf8(read.host);
        proxy->Port = read.port;
        proxy->DirectFallback = read.directFallback;
    }
    else
    {
        // An enabled proxy without a host drops the previous one, credentials included.
        proxy.reset();
    }
    // Credentials count only as a pair; a user without a password, or the reverse, is ignored.
    if (!read.user.empty() && !read.password.empty())
    {
        if (!proxy)
        {
            // Reached when there is no host but a full pair of credentials: the value is made anew
            // and holds just these.
            proxy.emplace();
        }
        proxy->Credentials = CertificateUserManager::ProxyCredentials{RemoveInvalidUtf8(read.user),
                                                                      RemoveInvalidUtf8(read.password)};
    }
    // Set as one value: a verification running meanwhile sees the old or
    // the new proxy, never a mix.
    m_certificateStore->SetProxySettings(std::move(proxy));
}

// Builds the object that hands the stored authorities to directory searches. This help is
// optional: if it cannot be made, the failure is logged and initialization continues.
void CServerSecurityModule::StartDirectoryTrust(
    const std::shared_ptr<CertificateUserManager::ICertStoreReadMapper>& authorities)
{
    try
    {
        m_directoryTrust =
            std::make_unique<CDirectoryTrust>(authorities, GetInstallConfiguration()->GetTempDirectory());
    }
    catch (const std::exception& error)
    {
        SecurityLog()->error("Certification authorities could not be handed to directory searches: {}",
                             error.what());
        // `m_directoryTrust` is still null here, so the refresh below must not be reached.
        return;
    }
    m_directoryTrust->Refresh();
}

void CServerSecurityModule::StoreInstalledAuthority(
    Brix::Common::Database::ICertStoreReadMapper& certificates)
{
    // Before the certificate store loads, so it trusts the authority from the
    // start. A failure leaves the file for the next start; the server runs on.
    try
    {
        const auto certificate = m_serverConfiguration->GetSslCertificate();
        constexpr int kPfx = 2;
        // Only a certificate of type 2 hands its blob on; for any other type the blob is empty
        // while the password is passed unchanged.
        const ServerCertificateBlob server{certificate.type == kPfx ? certificate.blob : std::string(),
                                           certificate.password};
        // No user request is behind this work, so it is stored under the system user's uuid.
        StoreInstalledAuthorityFiles(
            *m_securityMapper, certificates, *m_authorityManager,
            InstalledAuthorityFiles(GetInstallConfiguration()->GetProgramDataDirectory()), server,
            Brix::Common::Security::CSystemUser::Uuid, *SecurityLog());
    }
    catch (const std::exception& error)
    {
        SecurityLog()->error("Installed certification authority could not be stored: {}", error.what());
    }
}

}  // namespace Brix::Security::Server
