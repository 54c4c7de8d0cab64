/*
 * Supplies install and server configuration resources with constant answers, so tests can create
 * kernel code without an installed product. Only the product type can be chosen, at construction;
 * no answer depends on files or on the environment.
 */
#pragma once

#include <cstdint>
#include <string>

#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ServerConfiguration.h"

namespace Brix::Common::Module::Tests
{

// Serves as both the product instance ID and the microservice UUID, so a test cannot tell by value
// which of the two was read.
inline constexpr const char* kInstanceId = "5e1b0c2a-9d3f-4b6e-8a71-0c4d2f6e8b90";

/// An install configuration whose every answer is fixed; the product type is
/// 3 unless a test names another.
class CTestInstallConfiguration : public Kernel::IInstallConfigurationResource
{
public:
    CTestInstallConfiguration() = default;
    explicit CTestInstallConfiguration(std::int32_t productType) : m_productType(productType) {}

    std::string GetProductLine() const override { return "Server"; }
    // The directories end with a slash because users of these paths may append a file name
    // directly: the server configuration resource turns "/tmp/" into "/tmp/traceAll".
    std::string GetProgramDataDirectory() const override { return "/tmp/"; }
    std::string GetProductName() const override { return "Telvane"; }
    std::string GetProductVersion() const override { return "13.1.0.0"; }
    std::string GetProductConfigurationDirectory() const override { return "/tmp/"; }
    std::string GetProgramLogsDirectory() const override { return "/tmp/"; }
    std::string GetTempDirectory() const override { return "/tmp/"; }
    std::string GetUserLogsDirectory() const override { return "/tmp/"; }
    std::string GetProgramLibraryDirectory() const override { return "/tmp/"; }
    std::string GetProgramVarnUpdatableModulesDirectory() const override { return "/tmp/Modules/"; }
    std::string GetCrashDumpsDirectory() const override { return "/tmp/"; }
    std::string GetProductInstanceID() const override { return kInstanceId; }
    // The two locales differ in their separator, which shows which getter a result came from.
    std::string GetLocale() const override { return "en_US"; }
    std::string GetConfiguredLocale() const override { return "en-US"; }
    std::int32_t GetProductType() const override { return m_productType; }
    std::int32_t GetProductFlags() const override { return 0; }
    std::string GetMicroserviceUuid() const override { return kInstanceId; }
    Kernel::ResourceType GetResourceType() const override
    {
        return Kernel::ResourceType::InstallConfiguration;
    }

private:
    std::int32_t m_productType = 3;
};

// Reports the server configuration's resource type but implements only the general configuration
// interface, so it offers no settings to read.
class CTestConfiguration : public Kernel::IConfigurationResource
{
public:
    Kernel::ResourceType GetResourceType() const override
    {
        return Kernel::ResourceType::ServerConfiguration;
    }
};

}  // namespace Brix::Common::Module::Tests
