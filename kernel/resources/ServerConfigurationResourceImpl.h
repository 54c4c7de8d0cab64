#pragma once

#include <functional>
#include <memory>
#include <shared_mutex>

#include "kernel/interfaces/ServerConfiguration.h"

namespace Brix::Common::Kernel
{
class IInstallConfigurationResource;
}  // namespace Brix::Common::Kernel

namespace Brix::Common::Database
{
class IConfigMapper;
}

namespace Brix::Kernel
{

/// The server configuration resource (type 10): the server's settings,
/// loaded once from the database when it is attached, answered under a
/// reader/writer lock and replaced only by SaveServerSettings.
class CServerConfigurationResourceImpl : public Brix::Common::Kernel::IServerConfigurationResource
{
public:
    /// Fixes the trace-all switch from the install configuration's program
    /// logs directory; a file-system error other than "not found" throws
    /// std::filesystem::filesystem_error.
    explicit CServerConfigurationResourceImpl(
        const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration);
    ~CServerConfigurationResourceImpl() override;

    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::ServerConfiguration;
    }
    /// Takes the settings mapper from the database resource and loads the
    /// settings; once a mapper is held, later calls change nothing.
    void AttachDatabase(const Brix::Common::Kernel::IResourcePtr& database) override;
    void SetOnChangeCallback(std::function<void()> callback) override;
    void SetConfigEngineResource(
        const std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource>& configEngine) override;
    int GetTraceLogVerbosity() const override;
    bool IsTelemetryEnabled() const override;
    ProxySettings GetProxySettings() const override;

    CertificateRecord GetServerCertificate() const override;
    UpdateRecord GetUpdateConfiguration() const override;
    UpdateTriggerRecord GetUpdateTrigger() const override;
    CleanupRecord GetCleanupSettings() const override;
    SmtpRecord GetSmtpSettings() const override;
    std::uint16_t GetConsolePort() const override;
    std::uint16_t GetAgentPort() const override;
    Brix::Common::DataDefinition::Settings::PublicApi GetPublicApiSettings() const override;
    std::optional<bool> IsRestApiEnabled() const override;
    PrivateServiceRecord GetPrivateSendoraSettings() const override;
    PrivateServiceRecord GetPrivateTessmoorSettings() const override;
    std::string GetRepositoryServer() const override;
    const std::string& GetEmptyText() const override;
    bool IsSyslogEnabled() const override;
    void GetSyslogServerSettings(std::vector<SyslogServerRecord>& servers) const override;
    bool IsSha2Forced() const override;
    CertificateRecord GetSslCertificate() const override { return GetServerCertificate(); }
    std::uint16_t GetPort() const override { return GetAgentPort(); }
    bool GetForceSha2() const override { return IsSha2Forced(); }
    bool IsAutomaticPairingEnabled() const override;
    UiCustomizationRecord GetUiCustomization() const override;
    ReportCustomizationRecord GetReportCustomization() const override;
    ActiveDirectoryRecord GetActiveDirectorySettings() const override;
    void GetWakeUpMulticastAddresses(std::vector<std::string>& addresses) const override;
    void ClearList(std::vector<std::string>& list) const override;
    std::string GetQuarantineUploadPath() const override;
    Brix::Common::DataDefinition::Settings::ServerSettings GetServerSettings() const override;
    bool SaveServerSettings(const Brix::Common::DataDefinition::Settings::ServerSettings& settings) override;

    /// Whether the trace-all switch was found at construction.
    bool IsTraceAll() const { return m_traceAll; }

private:
    /// The loaded settings; throws "ServerConfigurationResource not
    /// initialized yet." while none are. Call under the lock.
    const Brix::Common::DataDefinition::Settings::ServerSettings& Loaded() const;
    /// The loaded settings, or the defaults while none are. Call under the lock.
    const Brix::Common::DataDefinition::Settings::ServerSettings& Current() const;

    bool m_traceAll = false;
    std::shared_ptr<Brix::Common::Database::IConfigMapper> m_mapper;
    std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource> m_configEngine;
    mutable std::shared_mutex m_lock;
    std::unique_ptr<Brix::Common::DataDefinition::Settings::ServerSettings> m_settings;
    std::function<void()> m_onChange;
};

/// Conversions of stored values that the read operations share; they throw
/// std::runtime_error with the setting's text for a value out of range.
namespace ServerSettingsValues
{
/// The bytes a hexadecimal public-key text spells, pair by pair.
std::vector<std::uint8_t> DecodePublicKey(const std::string& hex);
/// A UUID in its hyphenated 36-character form, either letter case.
std::array<std::uint8_t, 16> ParseUuid(const std::string& text);
/// The stored SMTP authentication number, checked.
int SmtpAuthentication(int stored);
/// The stored SMTP connection security number, checked.
int SmtpConnectionSecurity(int stored);
}  // namespace ServerSettingsValues

}  // namespace Brix::Kernel
