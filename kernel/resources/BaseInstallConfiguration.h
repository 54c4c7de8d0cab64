#pragma once

#include <memory>
#include <string>

#include "kernel/interfaces/InstallConfiguration.h"

namespace Brix::Kernel::Common
{

/// The install configuration resource: wraps the platform install
/// configuration of the installed component and adds the product type.
class CBaseInstallConfiguration : public Brix::Common::Kernel::IInstallConfigurationResource
{
public:
    /// Reads the installed component's configuration. The sub-name decides
    /// the product type: "Agent" 1, "Server" 3, "QuorCServer" 7 (read as
    /// "Server"); any other sub-name throws std::runtime_error "Invalid
    /// product sub name: <name>". `configFilePath` overrides the file's
    /// installed location (tests only). Platform errors pass through.
    CBaseInstallConfiguration(const std::string& productName, const std::string& productSubName, bool service,
                              const std::string& configFilePath = std::string());
    CBaseInstallConfiguration(const CBaseInstallConfiguration&) = delete;
    CBaseInstallConfiguration& operator=(const CBaseInstallConfiguration&) = delete;

    std::string GetProductLine() const override { return m_platform->GetProductLine(); }
    std::string GetProgramDataDirectory() const override { return m_platform->GetProgramDataDirectory(); }
    std::string GetProductName() const override { return m_platform->GetProductName(); }
    std::string GetProductVersion() const override { return m_platform->GetProductVersion(); }
    std::string GetProductConfigurationDirectory() const override
    {
        return m_platform->GetProductConfigurationDirectory();
    }
    std::string GetProgramLogsDirectory() const override { return m_platform->GetProgramLogsDirectory(); }
    std::string GetTempDirectory() const override { return m_platform->GetTempDirectory(); }
    std::string GetUserLogsDirectory() const override { return m_platform->GetUserLogsDirectory(); }
    std::string GetProgramLibraryDirectory() const override
    {
        return m_platform->GetProgramLibraryDirectory();
    }
    std::string GetProgramVarnUpdatableModulesDirectory() const override
    {
        return m_platform->GetProgramVarnUpdatableModulesDirectory();
    }
    std::string GetCrashDumpsDirectory() const override { return m_platform->GetCrashDumpsDirectory(); }
    std::string GetProductInstanceID() const override { return m_platform->GetProductInstanceID(); }
    std::string GetLocale() const override { return m_platform->GetLocale(); }
    std::string GetConfiguredLocale() const override { return m_platform->GetConfiguredLocale(); }
    std::string GetModuleRootKeyFile() const override { return m_platform->GetModuleRootKeyFile(); }
    std::string GetModuleSignerName() const override { return m_platform->GetModuleSignerName(); }

    std::int32_t GetProductType() const override { return m_productType; }
    std::int32_t GetProductFlags() const override { return 0; }
    std::string GetMicroserviceUuid() const override;

    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::InstallConfiguration;
    }

private:
    std::int32_t m_productType = 0;
    std::shared_ptr<Products::Common::Brix::InstallConfiguration::IInstallConfiguration> m_platform;
};

}  // namespace Brix::Kernel::Common
