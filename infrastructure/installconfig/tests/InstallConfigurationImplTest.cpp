/*
 * Checks the install configuration against real files and directories under a temporary root. The
 * fixture holds the entries in a map; tests change that map, and a file has to be written from it
 * before a configuration can see the change, which Make does by itself and tests that call Create
 * do through WriteFile. Failure tests compare the exact error text. Process state such as
 * environment variables and the scramble key table is set inside each test and put back, so tests
 * do not influence one another. The last fixture works at the fixed installed location instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "infrastructure/installconfig/InstallConfigurationImpl.h"
#include "pki/crypto/ScrambleKeyTable.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

using Products::Common::Brix::InstallConfiguration::Platform::Unix::CInstallConfigurationImpl;

namespace
{

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        // The old value is copied into a string before Apply runs, because the pointer from getenv
        // may stop being valid once the environment changes.
        if (const char* old = std::getenv(name))
        {
            m_old = old;
        }
        Apply(value);
    }
    ~ScopedEnv() { Apply(m_old); }

private:
    // An absent value unsets the variable, while an empty string sets it to empty. The two are
    // different cases for the code under test, so the optional must not be collapsed into a plain
    // string.
    void Apply(const std::optional<std::string>& value)
    {
        if (value)
        {
            setenv(m_name, value->c_str(), 1);
        }
        else
        {
            unsetenv(m_name);
        }
    }
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

const char* const kInstanceId = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

// Gives each test its own directory, named after the test, with a configuration file path and a
// set of entries that is enough for construction to succeed.
class InstallConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() /
                 (std::string("brix-installconfig-") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted earlier run may have left, so that tests which expect a directory
        // to be created start without it.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        m_file = (m_root / "config.cfg").string();
        m_values = {
            {"ProgramConfigDir", Dir("etc")}, {"ProgramDataDir", Dir("data")},
            {"ProgramLogsDir", Dir("logs")},  {"ProgramLibsDir", Dir("lib")},
            {"ProductName", "Server"},        {"ProductType", "Telvane"},
            {"ProductVersion", "13.1.2"},     {"ProductInstanceID", kInstanceId},
        };
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // The trailing slash matters: the configuration appends names such as "Modules/" directly to
    // the data directory text.
    std::string Dir(const std::string& name) const { return (m_root / name).string() + "/"; }

    // Replaces the whole file, one "key = value" line per entry in the map's key order. Eight
    // default entries therefore give an eight-line file.
    void WriteFile() const
    {
        std::ofstream out(m_file);
        for (const auto& [key, value] : m_values)
        {
            out << key << " = " << value << "\n";
        }
    }

    // Writes the current entries first, so a test only has to edit m_values before calling it. It
    // uses the constructor directly and so does not go through Create's directory creation.
    std::shared_ptr<CInstallConfigurationImpl> Make(bool systemWide = true) const
    {
        WriteFile();
        return std::make_shared<CInstallConfigurationImpl>(systemWide, "Telvane", "Server", m_file);
    }

    // Passes only when construction throws a std::runtime_error with exactly this text. Exceptions
    // of unrelated types leave the function and fail the test.
    void ExpectConstructionError(const std::string& text, bool systemWide = true) const
    {
        try
        {
            Make(systemWide);
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), text);
        }
    }

    std::filesystem::path m_root;
    std::string m_file;
    std::map<std::string, std::string> m_values;
};

TEST_F(InstallConfigurationTest, ValuesAndDerivedDirectories)
{
    m_values["Locale"] = "zh-Hant-TW";
    m_values["ModuleRootKeyFile"] = "/opt/keys/root.pub";
    m_values["ModuleSignerName"] = "Brix Module Signing <modules@brix.invalid>";
    const auto configuration = Make();
    EXPECT_EQ(configuration->GetProductLine(), "Telvane");
    EXPECT_EQ(configuration->GetProductName(), "Server");
    EXPECT_EQ(configuration->GetProductVersion(), "13.1.2");
    EXPECT_EQ(configuration->GetProductInstanceID(), kInstanceId);
    EXPECT_EQ(configuration->GetProgramDataDirectory(), Dir("data"));
    EXPECT_EQ(configuration->GetProductConfigurationDirectory(), Dir("etc"));
    EXPECT_EQ(configuration->GetProgramLogsDirectory(), Dir("logs"));
    EXPECT_EQ(configuration->GetProgramLibraryDirectory(), Dir("lib"));
    EXPECT_EQ(configuration->GetProgramVarnUpdatableModulesDirectory(), Dir("data") + "Modules/");
    EXPECT_EQ(configuration->GetCrashDumpsDirectory(), Dir("data") + "Dumps/");
    EXPECT_EQ(configuration->GetConfiguredLocale(), "zh-Hant-TW");
    // GetLocale turns the hyphens into underscores, while GetConfiguredLocale returns the entry as
    // written.
    EXPECT_EQ(configuration->GetLocale(), "zh_Hant_TW");
    // Make defaults to a system-wide configuration, for which the user logs directory is the
    // program logs directory.
    EXPECT_EQ(configuration->GetUserLogsDirectory(), Dir("logs"));
    EXPECT_EQ(configuration->GetModuleRootKeyFile(), "/opt/keys/root.pub");
    EXPECT_EQ(configuration->GetModuleSignerName(), "Brix Module Signing <modules@brix.invalid>");
}

// Pins that derived directories are plain concatenations: "/opt/data" followed by "Modules/" gives
// "/opt/dataModules/". The entry has to bring its own slash.
TEST_F(InstallConfigurationTest, ProgramDataDirectoryWithoutSlashRunsTogether)
{
    m_values["ProgramDataDir"] = "/opt/data";
    const auto configuration = Make();
    EXPECT_EQ(configuration->GetProgramVarnUpdatableModulesDirectory(), "/opt/dataModules/");
    EXPECT_EQ(configuration->GetCrashDumpsDirectory(), "/opt/dataDumps/");
}

TEST_F(InstallConfigurationTest, OptionalEntriesTakeTheirDefaults)
{
    // The default user logs directory lies below HOME, so HOME is fixed here to make the expected
    // path independent of the machine.
    ScopedEnv home("HOME", std::string("/home/user"));
    const auto configuration = Make(false);
    EXPECT_EQ(configuration->GetLocale(), "en_US");
    EXPECT_EQ(configuration->GetConfiguredLocale(), "en_US");
    // The comparison is on exact text, including the double slash after the home directory and the
    // absence of a slash at the end.
    EXPECT_EQ(configuration->GetUserLogsDirectory(), "/home/user//.varn/Telvane/Server/Logs");
    EXPECT_EQ(configuration->GetModuleRootKeyFile(), "");
    EXPECT_EQ(configuration->GetModuleSignerName(), "");
}

TEST_F(InstallConfigurationTest, UserLogsDirectoryFollowsHome)
{
    m_values["UserLogsDir"] = ".varn/Logs/";
    const struct
    {
        std::optional<std::string> home;
        std::string expected;
    } cases[] = {{std::string("/home/a"), "/home/a/.varn/Logs/"},
                 {std::string("/home/b/"), "/home/b/.varn/Logs/"},
                 {std::string(""), "/.varn/Logs/"}};
    // One configuration serves all the cases, which shows that HOME is looked up at each call and
    // not stored at construction. A slash is added only where the home directory lacks one:
    // "/home/a" and "/home/b/" both end up with a single slash before ".varn".
    const auto configuration = Make(false);
    for (const auto& c : cases)
    {
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(configuration->GetUserLogsDirectory(), c.expected);
    }
    ScopedEnv noHome("HOME", std::nullopt);
    try
    {
        configuration->GetUserLogsDirectory();
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "HOME environment variable not set");
    }
    // HOME is still unset here, so this also shows that a system-wide configuration needs neither
    // HOME nor the UserLogsDir entry.
    EXPECT_EQ(Make(true)->GetUserLogsDirectory(), Dir("logs"));
}

// Two entries are missing but one is reported: "ProductName" sorts before "ProgramDataDir" because
// "d" comes before "g" in the fourth letter.
TEST_F(InstallConfigurationTest, MissingEntriesNameTheFirstInSortOrder)
{
    m_values.erase("ProductName");
    m_values.erase("ProgramDataDir");
    ExpectConstructionError("Missing value for: ProductName in configuration file");
}

// An absent file behaves like a file without entries. ProductInstanceID is then the first missing
// name, as it sorts before ProductName.
TEST_F(InstallConfigurationTest, MissingFileNamesTheInstanceId)
{
    try
    {
        CInstallConfigurationImpl(true, "Telvane", "Server", (m_root / "absent.cfg").string());
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Missing value for: ProductInstanceID in configuration file");
    }
}

TEST_F(InstallConfigurationTest, InstanceIdMustBeALowerCaseUuid)
{
    // The rejected forms include upper-case digits, surrounding braces, a last group of eleven
    // digits instead of twelve, and digits without hyphens.
    for (const std::string id :
         {"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}",
          "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f", "0a1b2c3d4e5f60718293a4b5c6d7e8f9", ""})
    {
        SCOPED_TRACE(id);
        m_values["ProductInstanceID"] = id;
        ExpectConstructionError("Invalid install configuration product instance id: " + id);
    }
    // The check concerns the form only, so an identifier made of zeros is accepted.
    m_values["ProductInstanceID"] = "00000000-0000-0000-0000-000000000000";
    EXPECT_NO_THROW(Make());
}

TEST_F(InstallConfigurationTest, ScrambleKeyTableSettingInstallsTheTable)
{
    std::string table;
    // An entry has to fit on one line of the configuration file, so the line breaks of the table
    // text are dropped.
    for (char c : Brix::Testing::ReadProjectScrambleKeyTableText())
    {
        if (c != '\n')
            table += c;
    }
    // The installed table is global to the process. It is cleared before construction so that the
    // table found afterwards can only come from this configuration.
    m_values["ScrambleKeyTable"] = table;
    ::Brix::Pki::SetScrambleKeyTable(nullptr);
    Make();
    const auto installed = ::Brix::Pki::GetScrambleKeyTable();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->At(0, 0), 0x2d);

    // Dropping the first two characters leaves the table text too short, and construction has to
    // reject it.
    m_values["ScrambleKeyTable"] = table.substr(2);
    ExpectConstructionError("Invalid install configuration scramble key table");
    ::Brix::Pki::SetScrambleKeyTable(nullptr);
}

TEST_F(InstallConfigurationTest, ReaderErrorsPassThrough)
{
    WriteFile();
    std::ofstream(m_file, std::ios::app) << "no equals sign\n";
    try
    {
        CInstallConfigurationImpl(true, "Telvane", "Server", m_file);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Bad format in stream in line 9 .");
    }
}

TEST_F(InstallConfigurationTest, TemporaryDirectoryFromTheEnvironment)
{
    const std::string tmp = Dir("tmp");
    // The directory must exist, because a temporary path that is not a directory is rejected with
    // an error.
    std::filesystem::create_directories(tmp);
    const std::string tmpNoSlash = tmp.substr(0, tmp.size() - 1);
    const auto configuration = Make();
    const struct
    {
        std::optional<std::string> tmpdir, tmpVar, temp, tempdir;
        std::string expected;
    } cases[] = {
        {tmpNoSlash, std::nullopt, std::nullopt, std::nullopt, tmp},
        {tmp, std::nullopt, std::nullopt, std::nullopt, tmp},
        {std::nullopt, tmpNoSlash, std::string("/nonexistent"), std::nullopt, tmp},
        {std::nullopt, std::nullopt, std::nullopt, tmpNoSlash, tmp},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/tmp/"},
    };
    // Each row sets or unsets all four variables, so values from the surrounding environment
    // cannot leak in. The rows show that a missing slash is added but not doubled, that TMP is
    // taken before TEMP, and that "/tmp/" is used when none is set.
    for (const auto& c : cases)
    {
        ScopedEnv a("TMPDIR", c.tmpdir), b("TMP", c.tmpVar), d("TEMP", c.temp), e("TEMPDIR", c.tempdir);
        EXPECT_EQ(configuration->GetTempDirectory(), c.expected);
    }
    // An unusable TMPDIR is an error and does not fall back to "/tmp/". The last value is the
    // configuration file itself, which exists but is not a directory.
    for (const std::string& bad : {std::string(), std::string("/nonexistent/brix"), m_file})
    {
        ScopedEnv a("TMPDIR", bad);
        EXPECT_THROW(configuration->GetTempDirectory(), std::filesystem::filesystem_error);
    }
}

TEST_F(InstallConfigurationTest, CreateMakesTheDirectoriesAndAcceptsExistingOnes)
{
    WriteFile();
    auto configuration = CInstallConfigurationImpl::Create(true, "Telvane", "Server", m_file);
    for (const char* name : {"etc", "data", "logs", "lib"})
    {
        EXPECT_TRUE(std::filesystem::is_directory(Dir(name))) << name;
    }
    EXPECT_NO_THROW(CInstallConfigurationImpl::Create(true, "Telvane", "Server", m_file));
}

TEST_F(InstallConfigurationTest, CreateFailsWhenADirectoryCannotBeMade)
{
    // A regular file in the place of a parent directory makes "blocker/logs" impossible to create.
    std::ofstream(m_root / "blocker") << "a file";
    m_values["ProgramLogsDir"] = (m_root / "blocker" / "logs").string() + "/";
    WriteFile();
    try
    {
        CInstallConfigurationImpl::Create(true, "Telvane", "Server", m_file);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        // The text is what tells the cases apart: filesystem_error also derives from
        // std::runtime_error, so the catch alone would accept an untranslated error.
        EXPECT_STREQ(error.what(), "Paths for install configurations do not exist");
    }
    ScopedEnv tmp("TMPDIR", std::string("/nonexistent/brix"));
    // The logs directory is made valid again, which leaves the temporary directory as the cause of
    // the second failure.
    m_values["ProgramLogsDir"] = Dir("logs");
    WriteFile();
    EXPECT_THROW(CInstallConfigurationImpl::Create(true, "Telvane", "Server", m_file), std::runtime_error);
}

TEST(InstallConfigurationPathTest, FileLocation)
{
    EXPECT_EQ(CInstallConfigurationImpl::GetConfigFilePath("Telvane", "Server"),
              "/etc/opt/varn/Telvane/Server/config.cfg");
    // An empty sub-name drops its path segment instead of leaving a double slash.
    EXPECT_EQ(CInstallConfigurationImpl::GetConfigFilePath("Telvane", ""),
              "/etc/opt/varn/Telvane/config.cfg");
}

// The installed location is fixed; these tests own it while they run (the
// CTest resource lock "install_config" keeps other tests away).
class InstalledConfigurationTest : public InstallConfigurationTest
{
protected:
    void Install(const std::string& component)
    {
        const std::string path = CInstallConfigurationImpl::GetConfigFilePath(component, "Server");
        m_installed = std::filesystem::path(path).parent_path();
        // The check comes before m_file and m_created change. If it fails, TearDown still removes
        // only the temporary file and leaves the installed one alone.
        ASSERT_FALSE(std::filesystem::exists(path)) << "refusing to overwrite " << path;
        // Recorded before the directories are made, so that TearDown deletes only a directory this
        // test created.
        m_created = !std::filesystem::exists(m_installed);
        std::filesystem::create_directories(m_installed);
        m_file = path;
        WriteFile();
    }
    void TearDown() override
    {
        std::filesystem::remove(m_file);
        if (m_created)
        {
            std::filesystem::remove_all(m_installed);
            std::error_code ignored;
            // Removes the component directory only when it is empty; the error code keeps a
            // non-empty one from throwing.
            std::filesystem::remove(m_installed.parent_path(), ignored);
        }
        InstallConfigurationTest::TearDown();
    }
    std::filesystem::path m_installed;
    bool m_created = false;
};

TEST_F(InstalledConfigurationTest, KelBrantIsReadFromKelbrant)
{
    Install("Kelbrant");
    m_values["ProductName"] = "Kelbrant Server";
    // Install has already written the default entries, so the changed product name needs a second
    // write.
    WriteFile();
    const auto configuration = CInstallConfigurationImpl::Create(true, "Kel Brant", "Server");
    EXPECT_EQ(configuration->GetProductName(), "Kelbrant Server");
    // The rewrite needs the exact text.
    EXPECT_THROW(CInstallConfigurationImpl::Create(true, "kel brant", "Server"), std::runtime_error);
}

}  // namespace
