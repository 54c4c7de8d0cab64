#pragma once

#include <cstdint>
#include <string>

#include "kernel/interfaces/InstallConfiguration.h"

namespace Brix::Testing
{

/// The product instance identifier that every test install configuration
/// reports.
inline constexpr const char* kInstanceId = "5e1b0c2a-9d3f-4b6e-8a71-0c4d2f6e8b90";

/// An install configuration for tests: product line "Telvane", product
/// "Server" 13.1.550.0, product type 3 unless a test names another, and
/// every directory below one root folder (`root` ends with "/"; "/tmp/"
/// unless a test gives its own). The directories are only named, never made.
/// The updatable native modules are verified against the build tree's
/// signed-module root key and signer.
class CTestInstallConfiguration : public Brix::Common::Kernel::IInstallConfigurationResource
{
public:
    CTestInstallConfiguration();
    explicit CTestInstallConfiguration(std::int32_t productType);
    explicit CTestInstallConfiguration(std::string root, std::int32_t productType = 3);

    std::string GetProductLine() const override;
    std::string GetProgramDataDirectory() const override;
    std::string GetProductName() const override;
    std::string GetProductVersion() const override;
    std::string GetProductConfigurationDirectory() const override;
    std::string GetProgramLogsDirectory() const override;
    std::string GetTempDirectory() const override;
    std::string GetUserLogsDirectory() const override;
    std::string GetProgramLibraryDirectory() const override;
    std::string GetProgramVarnUpdatableModulesDirectory() const override;
    std::string GetCrashDumpsDirectory() const override;
    std::string GetProductInstanceID() const override;
    std::string GetLocale() const override;
    std::string GetConfiguredLocale() const override;
    std::string GetModuleRootKeyFile() const override;
    std::string GetModuleSignerName() const override;
    std::int32_t GetProductType() const override;
    std::int32_t GetProductFlags() const override;
    std::string GetMicroserviceUuid() const override;
    Brix::Common::Kernel::ResourceType GetResourceType() const override;

private:
    std::string m_root;
    std::int32_t m_productType;
};

}  // namespace Brix::Testing
