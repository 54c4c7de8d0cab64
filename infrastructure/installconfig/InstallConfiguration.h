#pragma once

#include <string>

#include "infrastructure/configuration/Configuration.h"

namespace Products::Common::Brix::InstallConfiguration
{

/// Where an installed component keeps its files and who it is. Directories
/// end with "/". All operations are read-only and safe on any thread.
class IInstallConfiguration
{
public:
    virtual ~IInstallConfiguration() = default;

    /// The installation's "ProductType" entry (the product line).
    virtual std::string GetProductLine() const = 0;
    /// The "ProgramDataDir" entry.
    virtual std::string GetProgramDataDirectory() const = 0;
    /// The "ProductName" entry.
    virtual std::string GetProductName() const = 0;
    /// The "ProductVersion" entry.
    virtual std::string GetProductVersion() const = 0;
    /// The "ProgramConfigDir" entry.
    virtual std::string GetProductConfigurationDirectory() const = 0;
    /// The "ProgramLogsDir" entry.
    virtual std::string GetProgramLogsDirectory() const = 0;
    /// The system temporary directory (TMPDIR, TMP, TEMP, TEMPDIR or "/tmp")
    /// with a trailing "/"; throws std::filesystem::filesystem_error when it is
    /// empty or not an existing directory.
    virtual std::string GetTempDirectory() const = 0;
    /// The program logs directory for a system-wide configuration, else the
    /// home directory followed by the "UserLogsDir" entry.
    virtual std::string GetUserLogsDirectory() const = 0;
    /// The "ProgramLibsDir" entry.
    virtual std::string GetProgramLibraryDirectory() const = 0;
    /// The program data directory followed by "Modules/".
    virtual std::string GetProgramVarnUpdatableModulesDirectory() const = 0;
    /// The program data directory followed by "Dumps/".
    virtual std::string GetCrashDumpsDirectory() const = 0;
    /// The "ProductInstanceID" entry (a lower-case UUID text).
    virtual std::string GetProductInstanceID() const = 0;
    /// The configured locale with every "-" replaced by "_".
    virtual std::string GetLocale() const = 0;
    /// The "Locale" entry as written.
    virtual std::string GetConfiguredLocale() const = 0;
    /// The "ModuleRootKeyFile" entry: the file of the public root key that
    /// updatable native modules are verified against (empty when not set).
    virtual std::string GetModuleRootKeyFile() const = 0;
    /// The "ModuleSignerName" entry: the signer name an updatable native
    /// module must carry (empty when not set).
    virtual std::string GetModuleSignerName() const = 0;
};

namespace Platform
{

/// Install configuration held as a parameter set.
class CInstallConfiguration : public Configuration::Configuration, public IInstallConfiguration
{
public:
    explicit CInstallConfiguration(bool systemWide) : Configuration::Configuration(systemWide) {}
    CInstallConfiguration(const CInstallConfiguration&) = delete;
    CInstallConfiguration& operator=(const CInstallConfiguration&) = delete;
};

}  // namespace Platform

}  // namespace Products::Common::Brix::InstallConfiguration
