/*
 * Builds install configurations from a config file written into a temporary directory and checks
 * what they report. The sub name passed to the constructor selects the product type, while
 * directories and locale come from the file. The microservice UUID is looked up at call time,
 * first in the environment and then in the file, so one object can give different answers as the
 * variable changes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "kernel/resources/BaseInstallConfiguration.h"
#include "kernel/testing/TempDirectory.h"

using Brix::Kernel::Common::CBaseInstallConfiguration;
using Brix::Testing::CTempDirectory;

namespace
{

constexpr const char* kInstanceId = "3f1c7c1e-6a4b-4c57-9a3c-0d9a5f0b2e11";

class InstallConfigurationTest : public testing::Test
{
protected:
    std::string WriteConfig()
    {
        return m_dir.Write("config.cfg", "ProgramConfigDir = " + m_dir.Dir("etc") + "\nProgramDataDir = " +
                                             m_dir.Dir("data") + "\nProgramLogsDir = " + m_dir.Dir("logs") +
                                             "\nProgramLibsDir = " + m_dir.Dir("lib") +
                                             "\nProductName = Server\nProductType = Telvane\n"
                                             "ProductVersion = 13.1.550.0\nProductInstanceID = " +
                                             kInstanceId + "\nLocale = en-US\n");
    }

    CTempDirectory m_dir;
};

}  // namespace

TEST_F(InstallConfigurationTest, SubNameGivesTheProductType)
{
    const auto file = WriteConfig();
    // The file names the product Server in all three cases, so a type of 1 or 7 can only come from
    // the constructor's sub name.
    const struct
    {
        const char* subName;
        int type;
    } cases[] = {{"Server", 3}, {"Agent", 1}, {"QuorCServer", 7}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.subName);
        CBaseInstallConfiguration config("Telvane", c.subName, true, file);
        EXPECT_EQ(config.GetProductType(), c.type);
        EXPECT_EQ(config.GetProgramLogsDirectory(), m_dir.Dir("logs"));
        EXPECT_EQ(config.GetCrashDumpsDirectory(), m_dir.Dir("data") + "Dumps/");
        // The file holds en-US; the getter gives it with an underscore.
        EXPECT_EQ(config.GetLocale(), "en_US");
        EXPECT_EQ(config.GetProductFlags(), 0);
    }
}

TEST_F(InstallConfigurationTest, UnknownSubNamesAreRefused)
{
    const auto file = WriteConfig();
    // Matching is case-sensitive, so "server" fails where "Server" works. The empty name is
    // refused too, and its message ends right after the colon and space.
    for (const char* subName : {"server", ""})
    {
        EXPECT_THAT(
            [&] { CBaseInstallConfiguration config("Telvane", subName, true, file); },
            testing::ThrowsMessage<std::runtime_error>(std::string("Invalid product sub name: ") + subName));
    }
}

TEST_F(InstallConfigurationTest, MicroserviceUuidComesFromTheEnvironmentFirst)
{
    CBaseInstallConfiguration config("Telvane", "Server", true, WriteConfig());
    // Cleared first because the variable may be set in the environment the tests run in.
    unsetenv("BRIX_MICROSERVICE_UUID");
    EXPECT_EQ(config.GetMicroserviceUuid(), kInstanceId);
    // A variable that is set but empty still wins over the file; only an unset one falls back to
    // the instance ID.
    setenv("BRIX_MICROSERVICE_UUID", "", 1);
    EXPECT_EQ(config.GetMicroserviceUuid(), "");
    setenv("BRIX_MICROSERVICE_UUID", "abc", 1);
    EXPECT_EQ(config.GetMicroserviceUuid(), "abc");
    unsetenv("BRIX_MICROSERVICE_UUID");
}

TEST_F(InstallConfigurationTest, IsResourceTwoThroughBothInterfaces)
{
    CBaseInstallConfiguration config("Telvane", "Server", true, WriteConfig());
    const Brix::Common::Kernel::IResource& resource = config;
    EXPECT_EQ(static_cast<int>(resource.GetResourceType()), 2);
}

TEST_F(InstallConfigurationTest, PlatformErrorsPassThrough)
{
    // The sub name is a valid one, so the exception comes from the file, which lacks the
    // directories and the other entries.
    const auto file = m_dir.Write("config.cfg", "ProductName = Server\n");
    EXPECT_THROW(CBaseInstallConfiguration("Telvane", "Server", true, file), std::runtime_error);
}
