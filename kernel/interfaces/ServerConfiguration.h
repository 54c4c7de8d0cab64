#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/interfaces/Resource.h"

namespace Brix::Common::DataDefinition::Settings
{
class ServerSettings;
class PublicApi;
}  // namespace Brix::Common::DataDefinition::Settings

namespace Brix::Common::Kernel
{

class IConfigEngineModuleResource;

/// The server's stored settings as modules see them (resource type 10).
class IConfigurationResource : public IResource
{
};

/// The server configuration: the server's settings, loaded from the database
/// once it is attached, and the kernel's wiring of the resource.
class IServerConfigurationResource : public IConfigurationResource
{
public:
    /// Hands over the database resource (type 5) that the settings are read
    /// from; called once by the kernel after the database module's
    /// initialisation. Later calls change nothing.
    virtual void AttachDatabase(const IResourcePtr& database) = 0;
    /// Replaces the function called after the settings were changed.
    virtual void SetOnChangeCallback(std::function<void()> callback) = 0;
    /// Replaces the configuration engine resource (possibly empty).
    virtual void SetConfigEngineResource(
        const std::shared_ptr<IConfigEngineModuleResource>& configEngine) = 0;
    /// The configured trace-log level, 0 (trace) to 5 (critical); 0 whatever
    /// is stored when the logs directory holds "traceAll" or "traceAll.txt".
    virtual int GetTraceLogVerbosity() const = 0;
    /// Whether crash reports may be sent to the maker.
    virtual bool IsTelemetryEnabled() const = 0;

    /// The server's own HTTP proxy.
    struct ProxySettings
    {
        bool enabled = false;
        std::string host;
        std::uint16_t port = 0;
        std::string user;
        std::string password;
        bool directFallback = false;
    };
    /// The server's proxy settings; switched off unless configured.
    virtual ProxySettings GetProxySettings() const { return {}; }

    /// Where crash reports go: an empty host means the service the server
    /// was built for; a port of 0 means the standard HTTPS port.
    struct CrashReportService
    {
        std::string host;
        std::uint16_t port = 0;
    };
    virtual CrashReportService GetCrashReportService() const { return {}; }

    // The read operations below answer from the loaded settings under a
    // shared lock; stored passwords are handed out unscrambled. Enumerations
    // outside their range throw std::runtime_error with the setting's text.
    // Before AttachDatabase has loaded the settings they answer the defaults
    // (telemetry off), except where said.

    struct CertificateRecord
    {
        std::string password;
        std::string blob;
        /// 0 unknown, 1 PEM, 2 PFX, 3 DER.
        int type = 0;
    };
    struct UpdateRecord
    {
        std::string server;
        /// 0 regular, 1 pre-release.
        int type = 0;
    };
    struct UpdateTriggerRecord
    {
        std::string cron;
        std::uint16_t reserved = 0;
    };
    struct CleanupRecord
    {
        std::uint16_t managementLogAge = 0;
        std::uint16_t fixedOne = 1;
        std::uint16_t detectionLogAge = 0;
        std::uint16_t auditLogAge = 0;
        std::uint16_t monitoringLogAge = 0;
    };
    struct SmtpRecord
    {
        bool enabled = false;
        std::string host;
        std::uint16_t port = 0;
        /// 1 none, 2 TLS, 3 STARTTLS.
        int connectionSecurity = 1;
        std::string user;
        std::string password;
        int authentication = 1;
        std::string senderAddress;
    };
    struct PrivateServiceRecord
    {
        bool valid = false;
        std::string server;
        std::uint16_t port = 0;
        std::vector<std::uint8_t> publicKey;
        /// Only for the second private service: 0 HTTPS, 1 HTTP, 2 any other.
        int protocol = 2;
    };
    struct SyslogServerRecord
    {
        std::array<std::uint8_t, 16> id{};
        bool enabled = false;
        int transport = 1;
        std::string host;
        std::uint16_t port = 0;
        bool keepAlive = false;
        bool validateCertificate = false;
        std::string certificate;
        int version = 1;
        bool octetCountedFraming = false;
        int format = 0;
        std::vector<int> events;
    };
    struct UiCustomizationRecord
    {
        std::string darkLogo;
        std::string lightLogo;
        /// 0 none, 1 co-branding, 2 white labelling.
        int logoType = 0;
    };
    struct ReportCustomizationRecord
    {
        bool enabled = false;
        std::string footerText;
    };
    struct ActiveDirectoryRecord
    {
        bool enabled = false;
        std::string host;
        std::string user;
        std::string password;
        std::string rootContainer;
    };

    virtual CertificateRecord GetServerCertificate() const = 0;
    virtual UpdateRecord GetUpdateConfiguration() const = 0;
    virtual UpdateTriggerRecord GetUpdateTrigger() const = 0;
    virtual CleanupRecord GetCleanupSettings() const = 0;
    virtual SmtpRecord GetSmtpSettings() const = 0;
    virtual std::uint16_t GetConsolePort() const = 0;
    virtual std::uint16_t GetAgentPort() const = 0;
    virtual Brix::Common::DataDefinition::Settings::PublicApi GetPublicApiSettings() const = 0;
    /// Absent while no settings are loaded.
    virtual std::optional<bool> IsRestApiEnabled() const = 0;
    virtual PrivateServiceRecord GetPrivateSendoraSettings() const = 0;
    virtual PrivateServiceRecord GetPrivateTessmoorSettings() const = 0;
    virtual std::string GetRepositoryServer() const = 0;
    /// One empty text for the whole process.
    virtual const std::string& GetEmptyText() const = 0;
    virtual bool IsSyslogEnabled() const = 0;
    /// Empties `servers`, then appends one record per syslog entry; an entry
    /// without a valid identifier throws, the records before it stay.
    virtual void GetSyslogServerSettings(std::vector<SyslogServerRecord>& servers) const = 0;
    virtual bool IsSha2Forced() const = 0;
    /// The server's TLS certificate (signingCertificate of the network
    /// settings): GetServerCertificate under the name the gRPC servers use.
    virtual CertificateRecord GetSslCertificate() const = 0;
    /// The agent port (network port, default 2222).
    virtual std::uint16_t GetPort() const = 0;
    /// Whether the network settings force SHA-2 (default false).
    virtual bool GetForceSha2() const = 0;
    virtual bool IsAutomaticPairingEnabled() const = 0;
    virtual UiCustomizationRecord GetUiCustomization() const = 0;
    virtual ReportCustomizationRecord GetReportCustomization() const = 0;
    virtual ActiveDirectoryRecord GetActiveDirectorySettings() const = 0;
    /// Appends the wake-up multicast addresses to `addresses`.
    virtual void GetWakeUpMulticastAddresses(std::vector<std::string>& addresses) const = 0;
    virtual void ClearList(std::vector<std::string>& list) const = 0;
    virtual std::string GetQuarantineUploadPath() const = 0;
    /// A copy of the loaded settings; throws "ServerConfigurationResource not
    /// initialized yet." before they are loaded.
    virtual Brix::Common::DataDefinition::Settings::ServerSettings GetServerSettings() const = 0;
    /// Stores `settings` and makes them the loaded ones, then calls the change
    /// function outside the lock. A failed store is logged and answers false;
    /// the loaded settings stay as they were.
    virtual bool SaveServerSettings(
        const Brix::Common::DataDefinition::Settings::ServerSettings& settings) = 0;
};

using IConfigurationResourcePtr = std::shared_ptr<IConfigurationResource>;
using IServerConfigurationResourcePtr = std::shared_ptr<IServerConfigurationResource>;

}  // namespace Brix::Common::Kernel
