#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "kernel/interfaces/ServerConfiguration.h"

namespace Brix::Common::Kernel
{
class IInstallConfigurationResource;
}  // namespace Brix::Common::Kernel

namespace Brix::Kernel
{

/// The server configuration resource (type 10). It keeps the attached
/// database and answers the server's default settings: trace level
/// information (or trace when the logs directory holds "traceAll" or
/// "traceAll.txt") and no telemetry, so crash dumps stay local.
class CServerConfigurationResourceImpl : public Brix::Common::Kernel::IServerConfigurationResource
{
public:
    /// Fixes the trace-all switch from the install configuration's program
    /// logs directory; a file-system error other than "not found" throws
    /// std::filesystem::filesystem_error.
    explicit CServerConfigurationResourceImpl(
        const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration);

    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::ServerConfiguration;
    }
    void AttachDatabase(const Brix::Common::Kernel::IResourcePtr& database) override;
    void SetOnChangeCallback(std::function<void()> callback) override;
    void SetConfigEngineResource(
        const std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource>& configEngine) override;
    int GetTraceLogVerbosity() const override;
    bool IsTelemetryEnabled() const override;

    /// Whether the trace-all switch was found at construction.
    bool IsTraceAll() const { return m_traceAll; }
    /// The attached database resource; empty before AttachDatabase.
    Brix::Common::Kernel::IResourcePtr GetDatabase() const;

private:
    bool m_traceAll = false;
    std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource> m_configEngine;
    mutable std::mutex m_lock;
    Brix::Common::Kernel::IResourcePtr m_database;
    std::function<void()> m_onChange;
};

}  // namespace Brix::Kernel
