/*
 * Answers the install configuration interface with fixed values, and with directories formed by
 * adding a suffix to the given root. It creates no directories itself, so a test must make those
 * it needs.
 */
#pragma once

#include <string>
#include <utility>

#include "kernel/interfaces/InstallConfiguration.h"

namespace Brix::Kernel::Tests
{

/// An install configuration rooted in a test directory (`root` ends with "/").
class CTestInstallConfiguration : public Brix::Common::Kernel::IInstallConfigurationResource
{
public:
    // The suffixes are added without a separator, which is why the root has to end with "/": "/x/"
    // gives "/x/data/", but "/x" would give "/xdata/".
    explicit CTestInstallConfiguration(std::string root) : m_root(std::move(root)) {}
    std::string GetProductLine() const override { return "Telvane"; }
    std::string GetProgramDataDirectory() const override { return m_root + "data/"; }
    std::string GetProductName() const override { return "Server"; }
    std::string GetProductVersion() const override { return "13.1.550.0"; }
    std::string GetProductConfigurationDirectory() const override { return m_root + "etc/"; }
    std::string GetProgramLogsDirectory() const override { return m_root + "logs/"; }
    // Unlike the other directories this one lies outside the root, so files put there are shared
    // between tests.
    std::string GetTempDirectory() const override { return "/tmp/"; }
    // Same directory as the program logs.
    std::string GetUserLogsDirectory() const override { return m_root + "logs/"; }
    std::string GetProgramLibraryDirectory() const override { return m_root + "lib/"; }
    std::string GetProgramVarnUpdatableModulesDirectory() const override { return m_root + "data/Modules/"; }
    std::string GetCrashDumpsDirectory() const override { return m_root + "data/Dumps/"; }
    std::string GetProductInstanceID() const override { return "3f1c7c1e-6a4b-4c57-9a3c-0d9a5f0b2e11"; }
    std::string GetLocale() const override { return "en_US"; }
    std::string GetConfiguredLocale() const override { return "en-US"; }
    std::int32_t GetProductType() const override { return 3; }
    std::int32_t GetProductFlags() const override { return 0; }
    // Tied to the instance ID, so the two stay equal if that value is changed.
    std::string GetMicroserviceUuid() const override { return GetProductInstanceID(); }
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::InstallConfiguration;
    }

private:
    std::string m_root;
};

}  // namespace Brix::Kernel::Tests
