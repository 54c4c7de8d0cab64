#include "kernel/resources/ServerConfigurationResourceImpl.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "kernel/interfaces/InstallConfiguration.h"

namespace Brix::Kernel
{

namespace
{

// Levels of the trace log: 0 trace ... 2 information ... 5 critical.
constexpr int kLevelTrace = 0;
constexpr int kLevelInformation = 2;

}  // namespace

CServerConfigurationResourceImpl::CServerConfigurationResourceImpl(
    const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration)
{
    if (!installConfiguration)
    {
        throw std::invalid_argument("CServerConfigurationResourceImpl: no install configuration");
    }
    const std::string logs = installConfiguration->GetProgramLogsDirectory();
    // Existence only, of anything at all; exists() throws on every error
    // other than "not found".
    m_traceAll = std::filesystem::exists(std::filesystem::path(logs + "traceAll")) ||
                 std::filesystem::exists(std::filesystem::path(logs + "traceAll.txt"));
}

void CServerConfigurationResourceImpl::AttachDatabase(const Brix::Common::Kernel::IResourcePtr& database)
{
    std::lock_guard lock(m_lock);
    if (m_database)
    {
        // The settings are read once; a second attach changes nothing.
        return;
    }
    if (!database || database->GetResourceType() != Brix::Common::Kernel::ResourceType::Database)
    {
        throw std::runtime_error("ServerConfigurationResource AttachDatabase failed!");
    }
    // Kept for the modules that ask for it; the settings answered are the
    // defaults.
    m_database = database;
}

void CServerConfigurationResourceImpl::SetOnChangeCallback(std::function<void()> callback)
{
    m_onChange = std::move(callback);
}

void CServerConfigurationResourceImpl::SetConfigEngineResource(
    const std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource>& configEngine)
{
    m_configEngine = configEngine;
}

int CServerConfigurationResourceImpl::GetTraceLogVerbosity() const
{
    if (m_traceAll)
    {
        return kLevelTrace;
    }
    return kLevelInformation;
}

bool CServerConfigurationResourceImpl::IsTelemetryEnabled() const
{
    return false;
}

Brix::Common::Kernel::IResourcePtr CServerConfigurationResourceImpl::GetDatabase() const
{
    std::lock_guard lock(m_lock);
    return m_database;
}

}  // namespace Brix::Kernel
