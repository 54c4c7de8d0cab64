#pragma once

#include <memory>
#include <string>

#include "infrastructure/installconfig/InstallConfiguration.h"

namespace Products::Common::Brix::InstallConfiguration::Platform::Unix
{

/// The Linux install configuration, read from
/// "/etc/opt/varn/<component>[/<sub-name>]/config.cfg" and validated in the
/// constructor; immutable afterwards.
class CInstallConfigurationImpl : public CInstallConfiguration
{
public:
    /// Reads the component's configuration file. `systemWide` makes the user
    /// logs directory the program logs directory. `configFilePath` overrides
    /// the file location (empty: the installed location).
    /// Throws std::runtime_error "Missing value for: <name> in configuration
    /// file" when a required entry is missing (also when the file is missing),
    /// "Invalid install configuration product instance id: <id>" when the
    /// instance identifier is not a lower-case UUID, and the reader's errors.
    CInstallConfigurationImpl(bool systemWide, const std::string& componentName,
                              const std::string& productSubName,
                              const std::string& configFilePath = std::string());

    /// Creates the configuration of a component (the component name
    /// "Kel Brant" is used as "Kelbrant") and makes sure its directories
    /// exist. Throws std::runtime_error "Paths for install configurations do
    /// not exist" when a directory cannot be created; construction errors pass
    /// through unchanged.
    static std::shared_ptr<CInstallConfigurationImpl> Create(bool systemWide, const std::string& productLine,
                                                             const std::string& productSubName);
    /// Same as `Create`, reading the given file instead of the installed one.
    static std::shared_ptr<CInstallConfigurationImpl> Create(bool systemWide, const std::string& productLine,
                                                             const std::string& productSubName,
                                                             const std::string& configFilePath);

    /// The installed location of a component's configuration file.
    static std::string GetConfigFilePath(const std::string& componentName, const std::string& productSubName);

    /// Creates the program data, product configuration, program logs,
    /// temporary, user logs and program libraries directories with their
    /// parents; throws std::filesystem::filesystem_error on the first failure.
    void CreateDirectories() const;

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

private:
    std::string ValueOf(const std::string& name) const;
};

}  // namespace Products::Common::Brix::InstallConfiguration::Platform::Unix
