/*
 * Tests how the reader fills parameters from an ini-style file and from command-line arguments.
 * The fixture owns a temporary file and a configuration with two text parameters and one
 * enumeration; a test writes the file, runs a new reader over it and inspects the parameters.
 * Tests that loop over cases call SetUp again to start from unset parameters. The cases also
 * separate errors found before anything is stored from a refused value, which leaves earlier
 * parameters set.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/program_options/errors.hpp>

#include "infrastructure/configuration/BoostProgramOptionsReader.h"
#include "infrastructure/configuration/EnumParameter.h"
#include "infrastructure/configuration/StringParameter.h"

using namespace Products::Common::Brix::Configuration;
using ::testing::HasSubstr;

namespace
{

// None is left out of the name table in SetUp, so it serves as a default that no text in a file
// can select.
enum class Engine : int
{
    None = 0,
    MySqlOdbc = 1,
    SQLiteNative = 2,
    MSSQLOdbc = 3,
};

class ReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test name is part of the directory name, which keeps the tests of this fixture out
        // of each other's files.
        m_dir = std::filesystem::temp_directory_path() /
                ("brix-reader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        m_file = (m_dir / "StartupConfiguration.ini").string();
        m_configuration.AddParameter(
            std::make_shared<CStringParameter<CEmptyValidator>>("DatabaseConnectionString", "", ""));
        m_configuration.AddParameter(std::make_shared<CEnumParameter<Engine>>(
            "DatabaseType", Engine::None,
            CEnumParameter<Engine>::ValueNames{{Engine::MySqlOdbc, "MySqlOdbc"},
                                               {Engine::SQLiteNative, "SQLiteNative"},
                                               {Engine::MSSQLOdbc, "MSSQLOdbc"}},
            ""));
        m_configuration.AddParameter(
            std::make_shared<CStringParameter<CEmptyValidator>>("Key", "default", ""));
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Opening the stream truncates the file, so each call replaces the earlier content, and the
    // stream is closed on return, before a reader opens the file. Binary mode keeps "\r\n" as
    // written.
    void Write(const std::string& content)
    {
        std::ofstream out(m_file, std::ios::binary);
        out << content;
    }
    // The reader is new for each call, but the parameters keep what earlier calls stored in them.
    void Read(const std::vector<std::string>& arguments = {})
    {
        CBoostProgramOptionsReader reader(m_file, arguments);
        reader.Read(m_configuration);
    }
    std::string Text(const std::string& name) const
    {
        return m_configuration.GetParameter(name)->GetValueAsString();
    }
    // Reads the enumeration value directly, because asking for the text of None would throw for
    // want of a name.
    Engine Type() const { return m_configuration.GetParameter("DatabaseType")->GetValue<Engine>(); }
    bool AnySet() const
    {
        for (const auto& [name, parameter] : m_configuration.GetParameters())
        {
            if (parameter->IsSet())
            {
                return true;
            }
        }
        return false;
    }

    std::filesystem::path m_dir;
    std::string m_file;
    Configuration m_configuration;
};

// A missing file, an empty one, empty lines and lines starting with "#" all count as no input. The
// parameters are not rebuilt between cases, which works because no case may set one.
TEST_F(ReaderTest, FilesThatSetNothing)
{
    const std::vector<std::optional<std::string>> cases = {std::nullopt, std::string(""), std::string("\n\n"),
                                                           std::string("# comment\n\n#Key = x\n#\n")};
    for (const auto& content : cases)
    {
        SCOPED_TRACE(content ? *content : std::string("<no file>"));
        // Removing the file first makes the no-file case real whatever ran before it; removing a
        // file that does not exist is not an error.
        std::filesystem::remove(m_file);
        if (content)
        {
            Write(*content);
        }
        EXPECT_NO_THROW(Read());
        EXPECT_FALSE(AnySet());
        EXPECT_EQ(Text("Key"), "default");
    }
}

// Only the first "=" splits a line, so "Key = a = b = c" gives "a = b = c", and blanks around key
// and value are dropped. A "#" normally starts a comment, but not on a line that mentions
// DatabaseConnectionString: there "PWD=a#b=c" survives whole, and so does "x #
// DatabaseConnectionString" as the value of Key. Keys are case-sensitive and unknown ones are
// ignored.
TEST_F(ReaderTest, ValuesAreTakenFromTheFile)
{
    const struct
    {
        std::string content;
        std::string key;
        std::string connection;
    } cases[] = {
        {"Key = value # comment\n", "value", ""},
        {"  Key\t=  a = b = c  \n", "a = b = c", ""},
        {"Key=\n", "", ""},
        {"Key = inner blanks kept\n", "inner blanks kept", ""},
        {"DatabaseConnectionString = Driver={x};PWD=a#b=c \n", "default", "Driver={x};PWD=a#b=c"},
        {"Key = x # DatabaseConnectionString\n", "x # DatabaseConnectionString", ""},
        {"#DatabaseConnectionString = old\nKey = y\n", "y", ""},
        {"key = lower case is another key\n", "default", ""},
        {"Key = last line without newline", "last line without newline", ""},
        {"Key = with carriage return\r\n", "with carriage return", ""},
        {"Unknown = ignored\nKey = z\n", "z", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.content);
        // Adding the parameters again replaces those of the previous case, so an expected
        // "default" cannot be spoilt by a value left over from it.
        SetUp();
        Write(c.content);
        ASSERT_NO_THROW(Read());
        EXPECT_EQ(Text("Key"), c.key);
        EXPECT_EQ(Text("DatabaseConnectionString"), c.connection);
    }
}

// The default of Key is not empty, so an empty text here proves that the value was stored rather
// than skipped.
TEST_F(ReaderTest, EmptyValueIsPassedToTheParameter)
{
    Write("Key =\n");
    Read();
    EXPECT_TRUE(m_configuration.GetParameter("Key")->IsSet());
    EXPECT_EQ(Text("Key"), "");
}

TEST_F(ReaderTest, LinesWithoutEqualsSignFailWithTheirNumber)
{
    const struct
    {
        std::string content;
        int line;
    } cases[] = {
        {"Key = a\n   \n", 2},
        {"\n\n# comment\n  # indented comment\n", 4},
        {"Key = a\r\n\r\n", 2},
        {"[Section]\nKey = a\n", 1},
        {"# DatabaseConnectionString mentioned\n", 1},
        {"Key = a\n\n\nno equals sign", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.content);
        SetUp();
        Write(c.content);
        try
        {
            Read();
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(),
                         ("Bad format in stream in line " + std::to_string(c.line) + " .").c_str());
        }
        // Even a valid "Key = a" ahead of the bad line must not be stored, so the whole file has
        // to be parsed before any parameter is set.
        EXPECT_FALSE(AnySet());
    }
}

// Repetition is an error for unregistered keys too. The last case fails because a line naming
// DatabaseConnectionString keeps its "#", which makes "#DatabaseConnectionString" an unknown key
// that occurs twice.
TEST_F(ReaderTest, RepeatedKeysFailWithoutSettingAnything)
{
    for (const std::string content :
         {"Key = a\nDatabaseType = MySqlOdbc\nKey = b\n", "Other = 1\nOther = 2\n",
          "#DatabaseConnectionString = a\n#DatabaseConnectionString = b\n"})
    {
        SCOPED_TRACE(content);
        SetUp();
        Write(content);
        EXPECT_THROW(Read(), boost::program_options::multiple_occurrences);
        EXPECT_FALSE(AnySet());
    }
}

// The same key in both sources is not a repetition: the command line supplies Key, the file still
// supplies DatabaseType, and the unregistered option is ignored.
TEST_F(ReaderTest, CommandLineWinsOverTheFile)
{
    Write("Key = from file\nDatabaseType = MySqlOdbc\n");
    Read({"--Key=from command line", "--Unregistered=1"});
    EXPECT_EQ(Text("Key"), "from command line");
    EXPECT_EQ(Type(), Engine::MySqlOdbc);
}

// Covers the form in which an option and its value are separate arguments.
TEST_F(ReaderTest, CommandLineAloneWhenThereIsNoFile)
{
    Read({"--DatabaseType", "MSSQLOdbc"});
    EXPECT_EQ(Type(), Engine::MSSQLOdbc);
    EXPECT_FALSE(m_configuration.GetParameter("Key")->IsSet());
}

TEST_F(ReaderTest, RepeatedCommandLineOptionFails)
{
    EXPECT_THROW(Read({"--Key=a", "--Key=b"}), boost::program_options::multiple_occurrences);
    EXPECT_FALSE(AnySet());
}

// Values are stored one at a time, with no undo across parameters: the connection string stays
// set, the lower-case type name is refused, and Key is never reached.
TEST_F(ReaderTest, RejectedValueStopsReadingInNameOrder)
{
    // Name order: DatabaseConnectionString, DatabaseType, Key.
    Write("Key = k\nDatabaseType = mysqlodbc\nDatabaseConnectionString = dsn\n");
    try
    {
        Read();
        ADD_FAILURE() << "no error";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ(error.what(), "Enums doesn't contain this value 'mysqlodbc'  ");
    }
    EXPECT_EQ(Text("DatabaseConnectionString"), "dsn");
    EXPECT_EQ(Type(), Engine::None);
    EXPECT_FALSE(m_configuration.GetParameter("DatabaseType")->IsSet());
    EXPECT_EQ(Text("Key"), "default");
}

TEST_F(ReaderTest, LineWithoutKeyIsLeftToTheOptionLibrary)
{
    // The library refuses a nameless option; nothing is set.
    Write("= value\nKey = k\n");
    // The line contains "=", so it passes the format check that reports line numbers; that check's
    // std::runtime_error would not satisfy this expectation.
    EXPECT_THROW(Read(), boost::program_options::error);
    EXPECT_FALSE(AnySet());
}

// SetUp is not repeated here, so the second read has to overwrite a parameter that is already set.
TEST_F(ReaderTest, ReadCanBeRepeated)
{
    Write("Key = first\n");
    Read();
    Write("Key = second\n");
    Read();
    EXPECT_EQ(Text("Key"), "second");
}

}  // namespace
