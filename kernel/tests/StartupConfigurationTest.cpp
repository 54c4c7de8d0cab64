/*
 * Checks how CStartupConfigurationResource reads its two settings and which errors it throws.
 * Tables pair a file text with the expected values or message, and each case writes its text into
 * a temporary directory and builds the resource from the path. Errors are expected from the
 * constructor, so a resource that exists has both values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kernel/resources/StartupConfigurationResource.h"
#include "kernel/testing/TempDirectory.h"

using Brix::Common::Kernel::DatabaseType;
using Brix::Kernel::Common::CStartupConfigurationResource;
using Brix::Testing::CTempDirectory;

namespace
{

// The path follows the colon directly, without a space.
const std::string kInvalid =
    "Invalid startup configuration. Cannot read input file or settings are incorrect.The expected filename "
    "was:";

}  // namespace

TEST(StartupConfigurationTest, ReadsBothValues)
{
    // The cases fix the parsing rules: blanks around keys and values are trimmed, unknown keys and
    // empty lines are skipped, and the value starts after the first equals sign. In
    // "Pwd=a#b=c;Uid=u" the later "=" and the "#" stay, while " # trailing comment" is cut from
    // the type.
    const struct
    {
        const char* text;
        DatabaseType type;
        const char* connection;
    } cases[] = {
        {"DatabaseType=MSSQLOdbc\nDatabaseConnectionString=Driver={X};Server=db\n", DatabaseType::MSSQLOdbc,
         "Driver={X};Server=db"},
        {"  DatabaseType  =  MySqlOdbc  \nDatabaseConnectionString = DSN=a \n", DatabaseType::MySqlOdbc,
         "DSN=a"},
        {"# a comment\nDatabaseType=SQLiteNative # trailing comment\nUnknownKey=1\n\n"
         "DatabaseConnectionString=Pwd=a#b=c;Uid=u\n",
         DatabaseType::SQLiteNative, "Pwd=a#b=c;Uid=u"},
        {"# DatabaseConnectionString = old one\nDatabaseType=MySqlOdbc\nDatabaseConnectionString=x\n",
         DatabaseType::MySqlOdbc, "x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CTempDirectory dir;
        const CStartupConfigurationResource config(dir.Write("StartupConfiguration.ini", c.text));
        EXPECT_EQ(config.GetDatabaseType(), c.type);
        EXPECT_EQ(config.GetDatabaseConnectionString(), c.connection);
        EXPECT_EQ(static_cast<int>(config.GetResourceType()), 6);
    }
}

TEST(StartupConfigurationTest, RefusesIncompleteOrMalformedFiles)
{
    const struct
    {
        const char* text;
        std::string error;
    } cases[] = {
        {"DatabaseType=MySqlOdbc\n", kInvalid},
        {"DatabaseConnectionString=DSN=a\n", kInvalid},
        {"DatabaseType=MySqlOdbc\nDatabaseConnectionString=\n", kInvalid},
        {"DatabaseType=3\nDatabaseConnectionString=x\n", "Enums doesn't contain this value '3'  "},
        {"DatabaseType=mysqlodbc\nDatabaseConnectionString=x\n",
         "Enums doesn't contain this value 'mysqlodbc'  "},
        {"DatabaseType=\nDatabaseConnectionString=x\n", "Enums doesn't contain this value ''  "},
        {"DatabaseType=MySqlOdbc\n[Section]\nDatabaseConnectionString=x\n",
         "Bad format in stream in line 2 ."},
        {"DatabaseType=MySqlOdbc\n  # indented comment\n", "Bad format in stream in line 2 ."},
        {"DatabaseConnectionString mentioned without equals\n", "Bad format in stream in line 1 ."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CTempDirectory dir;
        const auto path = dir.Write("StartupConfiguration.ini", c.text);
        try
        {
            CStartupConfigurationResource config(path);
            ADD_FAILURE() << "no error";
        }
        catch (const std::exception& error)
        {
            // The path differs per case, so the table holds kInvalid as a marker and the path is
            // added here.
            EXPECT_EQ(error.what(), c.error == kInvalid ? kInvalid + path : c.error);
        }
    }
}

TEST(StartupConfigurationTest, MissingFileNamesThePath)
{
    CTempDirectory dir;
    // The directory exists but the file is never written.
    const auto path = (dir.Path() / "StartupConfiguration.ini").string();
    EXPECT_THAT([&] { CStartupConfigurationResource config(path); },
                testing::ThrowsMessage<std::runtime_error>(kInvalid + path));
}
