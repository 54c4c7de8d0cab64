#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kernel/interfaces/Resource.h"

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
    /// The configured trace-log level, 0 (trace) to 5 (critical).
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
};

using IConfigurationResourcePtr = std::shared_ptr<IConfigurationResource>;
using IServerConfigurationResourcePtr = std::shared_ptr<IServerConfigurationResource>;

}  // namespace Brix::Common::Kernel
