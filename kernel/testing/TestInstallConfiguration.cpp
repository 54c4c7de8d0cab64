/*
 * Answers installation queries with fixed values and with paths built from one root text. The
 * shorter constructors delegate to the one that takes a root, so the scramble key table is
 * installed whichever a test uses. Module verification data is fetched from the signed-module
 * helpers on each call.
 */
#include "kernel/testing/TestInstallConfiguration.h"

#include <utility>

#include "kernel/testing/SignedModules.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

namespace Brix::Testing
{

CTestInstallConfiguration::CTestInstallConfiguration() : CTestInstallConfiguration(std::string("/tmp/")) {}

CTestInstallConfiguration::CTestInstallConfiguration(std::int32_t productType)
    : CTestInstallConfiguration(std::string("/tmp/"), productType)
{
}

CTestInstallConfiguration::CTestInstallConfiguration(std::string root, std::int32_t productType)
    : m_root(std::move(root)), m_productType(productType)
{
    // An installation names the project's scramble key table; reading its
    // configuration installs it.
    InstallProjectScrambleKeyTable();
}

std::string CTestInstallConfiguration::GetProductLine() const
{
    return "Telvane";
}

// Paths are plain concatenation, so the root needs its final "/": "/tmp/a/" gives "/tmp/a/data/",
// while "/tmp/a" would give "/tmp/adata/".
std::string CTestInstallConfiguration::GetProgramDataDirectory() const
{
    return m_root + "data/";
}

std::string CTestInstallConfiguration::GetProductName() const
{
    return "Server";
}

std::string CTestInstallConfiguration::GetProductVersion() const
{
    return "13.1.550.0";
}

std::string CTestInstallConfiguration::GetProductConfigurationDirectory() const
{
    return m_root + "etc/";
}

std::string CTestInstallConfiguration::GetProgramLogsDirectory() const
{
    return m_root + "logs/";
}

// Fixed, and so not moved by a root that a test supplies.
std::string CTestInstallConfiguration::GetTempDirectory() const
{
    return "/tmp/";
}

// The same directory as GetProgramLogsDirectory, so user and program logs are not kept apart.
std::string CTestInstallConfiguration::GetUserLogsDirectory() const
{
    return m_root + "logs/";
}

std::string CTestInstallConfiguration::GetProgramLibraryDirectory() const
{
    return m_root + "lib/";
}

// Lies inside the data directory: root "/tmp/a/" gives "/tmp/a/data/Modules/". A test that needs
// module files there must first pass this path to InstallSignedModules.
std::string CTestInstallConfiguration::GetProgramVarnUpdatableModulesDirectory() const
{
    return m_root + "data/Modules/";
}

std::string CTestInstallConfiguration::GetCrashDumpsDirectory() const
{
    return m_root + "data/Dumps/";
}

std::string CTestInstallConfiguration::GetProductInstanceID() const
{
    return kInstanceId;
}

std::string CTestInstallConfiguration::GetLocale() const
{
    return "en_US";
}

// Written with a hyphen where GetLocale uses an underscore; code that compares the two must allow
// for that.
std::string CTestInstallConfiguration::GetConfiguredLocale() const
{
    return "en-US";
}

// Key and signer name come from the directory that InstallSignedModules copies from, so they have
// to be changed together with those modules.
std::string CTestInstallConfiguration::GetModuleRootKeyFile() const
{
    return SignedModulesRootKeyFile();
}

std::string CTestInstallConfiguration::GetModuleSignerName() const
{
    return SignedModulesSignerName();
}

std::int32_t CTestInstallConfiguration::GetProductType() const
{
    return m_productType;
}

std::int32_t CTestInstallConfiguration::GetProductFlags() const
{
    return 0;
}

// The same identifier as GetProductInstanceID, so a test cannot tell the two apart by value.
std::string CTestInstallConfiguration::GetMicroserviceUuid() const
{
    return kInstanceId;
}

Brix::Common::Kernel::ResourceType CTestInstallConfiguration::GetResourceType() const
{
    return Brix::Common::Kernel::ResourceType::InstallConfiguration;
}

}  // namespace Brix::Testing
