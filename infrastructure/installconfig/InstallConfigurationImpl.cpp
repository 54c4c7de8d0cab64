/*
 * Loads an installation's settings from one configuration file and answers questions about them.
 * The constructor registers each entry with a default, lets the reader fill them from the file,
 * refuses missing required entries, checks the instance id and installs the scramble key table for
 * the whole process. Create does the same and then makes sure the directories exist. The getters
 * read the stored entries through ValueOf; some also use the environment or append a subdirectory.
 */
#include "infrastructure/installconfig/InstallConfigurationImpl.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "infrastructure/configuration/BoostProgramOptionsReader.h"
#include "infrastructure/configuration/FileSystemPathParameter.h"
#include "infrastructure/configuration/StringParameter.h"
#include "pki/crypto/ScrambleKeyTable.h"

namespace Products::Common::Brix::InstallConfiguration::Platform::Unix
{

namespace
{

using ::Products::Common::Brix::Configuration::CBoostProgramOptionsReader;
using ::Products::Common::Brix::Configuration::CEmptyValidator;
using ::Products::Common::Brix::Configuration::CFileSystemPathParameter;
using ::Products::Common::Brix::Configuration::CStringParameter;

// Default for directories that the file must name. It never gets out as a real path, because the
// constructor throws when such an entry is not set.
const std::string kInvalidPath = "/someRandomInvalidPath";

// Entries that the installer need not write; every other one is required.
bool IsOptional(const std::string& name)
{
    // Names must match those registered in the constructor exactly. A newly registered entry is
    // required until it is listed here.
    return name == "Locale" || name == "UserLogsDir" || name == "ScrambleKeyTable" ||
           name == "ModuleRootKeyFile" || name == "ModuleSignerName";
}

const std::regex& InstanceIdPattern()
{
    // Compiled once, on first use, and shared afterwards. Only lower-case hex digits are accepted.
    static const std::regex pattern("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    return pattern;
}

}  // namespace

// Throws std::runtime_error when a required entry is missing or a value is malformed, so an
// existing object has passed these checks. It creates no directories; Create does that.
CInstallConfigurationImpl::CInstallConfigurationImpl(bool systemWide, const std::string& componentName,
                                                     const std::string& productSubName,
                                                     const std::string& configFilePath)
    : CInstallConfiguration(systemWide)
{
    auto path = [this](const char* name, const std::string& defaultValue)
    { AddParameter(std::make_shared<CFileSystemPathParameter>(name, defaultValue, "")); };
    auto text = [this](const char* name, const std::string& defaultValue)
    { AddParameter(std::make_shared<CStringParameter<CEmptyValidator>>(name, defaultValue, "")); };

    path("ProgramConfigDir", kInvalidPath);
    path("ProgramDataDir", kInvalidPath);
    path("ProgramLogsDir", kInvalidPath);
    // Begins with a slash but is meant to follow the home directory. "Kelbrant" and "Agent" give
    // "/.varn/Kelbrant/Agent/Logs".
    path("UserLogsDir", "/.varn/" + componentName + "/" + productSubName + "/Logs");
    path("ProgramLibsDir", kInvalidPath);
    text("Locale", "en_US");
    text("ProductName", "");
    text("ProductType", "");
    text("ProductVersion", "");
    text("ProductInstanceID", "");
    text("ScrambleKeyTable", "");
    text("ModuleRootKeyFile", "");
    text("ModuleSignerName", "");

    // A path given by the caller replaces the standard location entirely.
    const std::string file =
        configFilePath.empty() ? GetConfigFilePath(componentName, productSubName) : configFilePath;
    CBoostProgramOptionsReader reader(file, std::vector<std::string>());
    reader.Read(GetParameters());

    for (const auto& [name, parameter] : GetParameters())
    {
        // Asks whether the entry was set instead of looking at its value, so a default never
        // passes for a required entry.
        if (!parameter->IsSet() && !IsOptional(name))
        {
            throw std::runtime_error("Missing value for: " + name + " in configuration file");
        }
    }

    const std::string instanceId = ValueOf("ProductInstanceID");
    // The whole text must match, so an id with extra characters before or after it is refused.
    if (!std::regex_match(instanceId, InstanceIdPattern()))
    {
        throw std::runtime_error("Invalid install configuration product instance id: " + instanceId);
    }

    // The installation names the one scramble key table that every scrambled
    // value of this system is read and written with.
    const std::string keyTable = ValueOf("ScrambleKeyTable");
    // Without an entry, a table installed earlier in the process stays in force.
    if (!keyTable.empty())
    {
        auto table = ::Brix::Pki::CScrambleKeyTable::Parse(keyTable);
        // Checked before installing, so a malformed entry cannot replace a working table.
        if (!table)
            throw std::runtime_error("Invalid install configuration scramble key table");
        ::Brix::Pki::SetScrambleKeyTable(std::move(table));
    }
}

std::shared_ptr<CInstallConfigurationImpl> CInstallConfigurationImpl::Create(
    bool systemWide, const std::string& productLine, const std::string& productSubName)
{
    // An empty file path selects the standard location.
    return Create(systemWide, productLine, productSubName, std::string());
}

std::shared_ptr<CInstallConfigurationImpl> CInstallConfigurationImpl::Create(
    bool systemWide, const std::string& productLine, const std::string& productSubName,
    const std::string& configFilePath)
{
    // Turns this one product line into a directory name without a blank, so its file is looked up
    // under "/etc/opt/varn/Kelbrant". Other names are used as given.
    const std::string line = productLine == "Kel Brant" ? std::string("Kelbrant") : productLine;
    auto configuration =
        std::make_shared<CInstallConfigurationImpl>(systemWide, line, productSubName, configFilePath);
    try
    {
        configuration->CreateDirectories();
    }
    catch (const std::filesystem::filesystem_error&)
    {
        // Covers an unusable temporary directory as well as a directory that cannot be created. A
        // missing HOME is reported with its own message, since it is not a filesystem error.
        throw std::runtime_error("Paths for install configurations do not exist");
    }
    return configuration;
}

// "Kelbrant" with "Agent" gives "/etc/opt/varn/Kelbrant/Agent/config.cfg"; with an empty sub-name
// that level is left out.
std::string CInstallConfigurationImpl::GetConfigFilePath(const std::string& componentName,
                                                         const std::string& productSubName)
{
    std::string path = "/etc/opt/varn/" + componentName;
    if (!productSubName.empty())
    {
        path += "/" + productSubName;
    }
    return path + "/config.cfg";
}

void CInstallConfigurationImpl::CreateDirectories() const
{
    // The list is complete before the loop starts, so a getter that throws leaves the disk
    // untouched. Directories that already exist are no error.
    for (const std::string& directory :
         {GetProgramDataDirectory(), GetProductConfigurationDirectory(), GetProgramLogsDirectory(),
          GetTempDirectory(), GetUserLogsDirectory(), GetProgramLibraryDirectory()})
    {
        std::filesystem::create_directories(directory);
    }
}

std::string CInstallConfigurationImpl::ValueOf(const std::string& name) const
{
    return GetParameter(name)->GetValueAsString();
}

std::string CInstallConfigurationImpl::GetProductLine() const
{
    return ValueOf("ProductType");
}

std::string CInstallConfigurationImpl::GetProgramDataDirectory() const
{
    return ValueOf("ProgramDataDir");
}

std::string CInstallConfigurationImpl::GetProductName() const
{
    return ValueOf("ProductName");
}

std::string CInstallConfigurationImpl::GetProductVersion() const
{
    return ValueOf("ProductVersion");
}

std::string CInstallConfigurationImpl::GetProductConfigurationDirectory() const
{
    return ValueOf("ProgramConfigDir");
}

std::string CInstallConfigurationImpl::GetProgramLogsDirectory() const
{
    return ValueOf("ProgramLogsDir");
}

std::string CInstallConfigurationImpl::GetTempDirectory() const
{
    std::string directory = "/tmp";
    // The first variable that is set decides, even when it is empty or wrong. An empty TMPDIR
    // therefore leads to the exception below and not to TMP.
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
    {
        if (const char* value = std::getenv(variable))
        {
            directory = value;
            break;
        }
    }
    std::error_code error;
    // The overload with an error code returns false on failure, so problems with the path all end
    // in the same exception.
    if (directory.empty() || !std::filesystem::is_directory(directory, error))
    {
        throw std::filesystem::filesystem_error("Temporary directory is not usable", directory,
                                                std::make_error_code(std::errc::not_a_directory));
    }
    // "/var/tmp" becomes "/var/tmp/"; a path that already ends in a separator stays as it is.
    if (directory.back() != '/' && directory.back() != '\\')
    {
        directory += '/';
    }
    return directory;
}

std::string CInstallConfigurationImpl::GetUserLogsDirectory() const
{
    // Decided first, so a system-wide configuration works without HOME.
    if (IsSystemWide())
    {
        return GetProgramLogsDirectory();
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr)
    {
        throw std::runtime_error("HOME environment variable not set");
    }
    std::string directory = home;
    // An empty HOME counts as the root directory, and the check for empty must come first because
    // back() needs a character.
    if (directory.empty() || directory.back() != '/')
    {
        directory += '/';
    }
    return directory + ValueOf("UserLogsDir");
}

std::string CInstallConfigurationImpl::GetProgramLibraryDirectory() const
{
    return ValueOf("ProgramLibsDir");
}

std::string CInstallConfigurationImpl::GetProgramVarnUpdatableModulesDirectory() const
{
    // Adds no separator, so it depends on the data directory ending with "/".
    return GetProgramDataDirectory() + "Modules/";
}

std::string CInstallConfigurationImpl::GetCrashDumpsDirectory() const
{
    return GetProgramDataDirectory() + "Dumps/";
}

std::string CInstallConfigurationImpl::GetProductInstanceID() const
{
    return ValueOf("ProductInstanceID");
}

std::string CInstallConfigurationImpl::GetLocale() const
{
    // Works on a copy: "en-US" is returned as "en_US" while the stored entry keeps its form.
    std::string locale = GetConfiguredLocale();
    for (char& c : locale)
    {
        if (c == '-')
        {
            c = '_';
        }
    }
    return locale;
}

std::string CInstallConfigurationImpl::GetConfiguredLocale() const
{
    return ValueOf("Locale");
}

std::string CInstallConfigurationImpl::GetModuleRootKeyFile() const
{
    return ValueOf("ModuleRootKeyFile");
}

std::string CInstallConfigurationImpl::GetModuleSignerName() const
{
    return ValueOf("ModuleSignerName");
}

}  // namespace Products::Common::Brix::InstallConfiguration::Platform::Unix
