/*
 * Tests the parameter types and the configuration that holds them, without any reader. Text goes
 * in through SetValueFromString or SetFromString and typed values through SetValue; the tests then
 * compare the current value, the default and the set flag. Refused input gets the most attention,
 * since it must leave the earlier value in place and, where a message is checked, produce exact
 * wording. Parameters are built afresh in each test, and inside the loop where a case needs an
 * unset one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "infrastructure/configuration/Configuration.h"
#include "infrastructure/configuration/EnumParameter.h"
#include "infrastructure/configuration/FileSystemPathParameter.h"
#include "infrastructure/configuration/StringParameter.h"

using namespace Products::Common::Brix::Configuration;

namespace
{

// None has no entry in the name table of MakeColour, which gives the tests a value that can be
// held but not written as text.
enum class Colour : int
{
    None = 0,
    Red = 1,
    Green = 2,
};

using ColourParameter = CEnumParameter<Colour>;

// Construction does not validate the default, so a parameter can start with the unnamed None.
std::shared_ptr<ColourParameter> MakeColour()
{
    return std::make_shared<ColourParameter>(
        "Colour", Colour::None, ColourParameter::ValueNames{{Colour::Red, "Red"}, {Colour::Green, "Green"}},
        "");
}

// The constructor puts the default into the current value as well, yet that does not count as
// setting the parameter.
TEST(FileSystemPathParameterTest, NewParameterReportsItsDefault)
{
    CFileSystemPathParameter parameter("ProgramDataDir", "/var/opt/x/", "");
    EXPECT_EQ(parameter.GetValueAsString(), "/var/opt/x/");
    EXPECT_EQ(parameter.GetDefaultAsString(), "/var/opt/x/");
    EXPECT_FALSE(parameter.IsSet());
}

// Trailing separators, doubled separators and ".." must survive, which would fail if the path were
// normalised anywhere. The empty text is an ordinary value here and raises the set flag too.
TEST(FileSystemPathParameterTest, SetValueKeepsTheTextExactly)
{
    for (const std::string text : {"/var/log/x/", "/a//b/../c", "", "relative/dir"})
    {
        SCOPED_TRACE(text);
        CFileSystemPathParameter parameter("ProgramLogsDir", "/default", "");
        parameter.SetValueFromString(text);
        EXPECT_EQ(parameter.GetValueAsString(), text);
        EXPECT_EQ(parameter.GetDefaultAsString(), "/default");
        EXPECT_TRUE(parameter.IsSet());
    }
}

// A std::string is not converted to a path: SetValue compares the held types before storing, so
// value and flag stay untouched. Reading with the wrong type fails in the same strict way.
TEST(FileSystemPathParameterTest, ValueOfAnotherTypeIsRefused)
{
    CFileSystemPathParameter parameter("ProgramLogsDir", "/default", "");
    EXPECT_THROW(parameter.SetValue(std::any(std::string("/x")), true), std::bad_cast);
    EXPECT_EQ(parameter.GetValueAsString(), "/default");
    EXPECT_FALSE(parameter.IsSet());
    EXPECT_THROW(parameter.GetValue<std::string>(), std::bad_any_cast);
}

TEST(StringParameterTest, StoresTextAndAcceptsEverything)
{
    CStringParameter<CEmptyValidator> parameter("ProductName", "", "");
    EXPECT_TRUE(parameter.IsValid(""));
    parameter.SetFromString("Server");
    EXPECT_EQ(parameter.GetValueAsString(), "Server");
    EXPECT_EQ(parameter.GetDefaultAsString(), "");
    EXPECT_TRUE(parameter.IsSet());
}

// Matching neither ignores case nor trims, and "2" is refused although it is the number behind
// Green. The lookup throws before SetValue is reached, so Green from the first step remains after
// each refused text.
TEST(EnumParameterTest, NamesAreMatchedExactly)
{
    auto parameter = MakeColour();
    parameter->SetValueFromString("Green");
    EXPECT_EQ(parameter->GetValue<Colour>(), Colour::Green);
    EXPECT_EQ(parameter->GetValueAsString(), "Green");
    EXPECT_TRUE(parameter->IsSet());

    for (const std::string text : {"green", "2", "", " Red"})
    {
        SCOPED_TRACE(text);
        try
        {
            parameter->SetValueFromString(text);
            ADD_FAILURE() << "no error";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_EQ(std::string(error.what()), "Enums doesn't contain this value '" + text + "'  ");
        }
        EXPECT_EQ(parameter->GetValue<Colour>(), Colour::Green);
    }
}

// Current value and default are both None at this point, so both conversions to text fail in the
// name lookup.
TEST(EnumParameterTest, UnnamedValueHasNoText)
{
    auto parameter = MakeColour();
    EXPECT_FALSE(parameter->IsSet());
    try
    {
        parameter->GetDefaultAsString();
        ADD_FAILURE() << "no error";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ(error.what(), "Cannot find stored-value in enum list.");
    }
    EXPECT_THROW(parameter->GetValueAsString(), std::invalid_argument);
}

// The value 7 has the right type and so passes the type comparison; it is stored, fails the name
// check in ValidateValue, and is then replaced by the saved Red.
TEST(EnumParameterTest, FailedValidationPutsThePreviousValueBack)
{
    auto parameter = MakeColour();
    parameter->SetValueFromString("Red");
    EXPECT_THROW(parameter->SetValue(std::any(static_cast<Colour>(7)), true), std::invalid_argument);
    EXPECT_EQ(parameter->GetValue<Colour>(), Colour::Red);
}

// Construction accepts a blank name, and only CheckName refuses it. The message carries the name
// untrimmed, so an empty name leaves two blanks in a row in the text.
TEST(ConfigParameterTest, BlankNamesAreRefused)
{
    for (const std::string name : {"", "  ", "\t"})
    {
        CStringParameter<CEmptyValidator> parameter(name, "", "");
        try
        {
            parameter.CheckName();
            ADD_FAILURE() << "no error";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_EQ(std::string(error.what()), "A configuration parameter " + name + " cannot be empty");
        }
    }
    // Blanks around a real name are accepted, because trimming is applied to a copy just for the
    // emptiness test.
    EXPECT_NO_THROW(CStringParameter<CEmptyValidator>(" x ", "", "").CheckName());
}

// Adding "/b/" under the name already used for "/a/" leaves one entry, holding the later
// parameter. Lookup is case-sensitive, and the error repeats the name as it was asked for.
TEST(ConfigurationTest, LookupIsExactAndAddReplaces)
{
    Configuration configuration(true);
    EXPECT_TRUE(configuration.IsSystemWide());
    EXPECT_FALSE(Configuration().IsSystemWide());
    configuration.AddParameter(std::make_shared<CFileSystemPathParameter>("ProgramDataDir", "/a/", ""));
    configuration.AddParameter(std::make_shared<CFileSystemPathParameter>("ProgramDataDir", "/b/", ""));
    EXPECT_EQ(configuration.GetParameters().size(), 1u);
    EXPECT_EQ(configuration.GetParameter("ProgramDataDir")->GetValueAsString(), "/b/");
    try
    {
        configuration.GetParameter("programdatadir");
        ADD_FAILURE() << "no error";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "Unknown parameter with name programdatadir");
    }
}

}  // namespace
