/*
 * Pins down what callers can observe of the platform factories and the types they hand out:
 * parents of distinguished names, directory enumerators with and without a registered creator,
 * read-only directory records, and vim25 objects made by type name. The creator passed to
 * SetDirectoryEnumeratorCreator outlives a single test, so the tests that depend on it set it to
 * null before or after use. Failures are matched by their exact exception text, so rewording a
 * message breaks a test here.
 */
#include "infrastructure/utilities/integrations/PlatformFactories.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "infrastructure/utilities/integrations/Vim25TypeRegistry.h"
#include "kernel/module/InterModuleException.h"

using namespace Brix::Common::Library;
using testing::ThrowsMessage;

namespace
{

// A va_list can only be started inside a variadic function, so this wrapper makes one from
// ordinary arguments. The initial "kept:" shows that the formatted text is appended and the
// earlier content stays.
std::string ViaStream(const char* format, ...)
{
    std::string output = "kept:";
    va_list arguments;
    va_start(arguments, format);
    AppendFormattedViaStream(output, format, arguments);
    va_end(arguments);
    return output;
}

// A comma that is escaped or inside quotes does not end the first component, a semicolon separates
// like a comma, and blanks around the parent are dropped: "CN=a; DC=x " gives "DC=x".
TEST(PlatformFactoriesTest, ParentOfDistinguishedNames)
{
    const struct
    {
        std::string name;
        std::string parent;
    } cases[] = {{"CN=PC1,OU=Computers,DC=x,DC=y", "OU=Computers,DC=x,DC=y"},
                 {"CN=Smith\\, John,OU=Users,DC=x", "OU=Users,DC=x"},
                 {"CN=\"Smith, John\",OU=Users,DC=x", "OU=Users,DC=x"},
                 {"CN=a; DC=x ", "DC=x"},
                 {"CN=a,", ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetParentFromDistinguishedName(c.name), c.parent);
    }
    // A name without a separator and one with an empty first component are both refused, whereas
    // "CN=a," above is accepted and has an empty parent.
    for (const std::string name : {"DC=x", "A", ",DC=x", ""})
        EXPECT_THAT([&] { GetParentFromDistinguishedName(name); },
                    ThrowsMessage<std::runtime_error>(
                        "GetParentFromDistinguishedName: Distinguished name has bad format or no parent"))
            << name;
}

TEST(PlatformFactoriesTest, StandInDirectoryEnumeratorKeepsItsArguments)
{
    using namespace ActiveDirectory::Platform;
    SetDirectoryEnumeratorCreator(nullptr);
    // The eight texts all differ, so a shifted argument shows up in the checks of the seventh and
    // eighth. Among the three flags only the last is false.
    const auto enumerator = CreateDirectoryEnumerator(L"u", L"p", L"h", L"d", true, true, false, L"1", L"2",
                                                      L"3", L"4", L"5", L"6", L"7", L"8", true);
    const auto* standIn = dynamic_cast<const StandIn::CStandInDirectoryEnumerator*>(enumerator.get());
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->GetArguments().searchBase, L"d");
    EXPECT_TRUE(standIn->GetArguments().ldap);
    EXPECT_TRUE(standIn->GetArguments().useLdapV3);
    EXPECT_FALSE(standIn->GetArguments().useSimpleAuthentication);
    EXPECT_EQ(standIn->GetArguments().computerHostNameAttribute, L"7");
    EXPECT_EQ(standIn->GetArguments().computerHostNameRegex, L"8");
    EXPECT_TRUE(standIn->GetArguments().secure);
    EXPECT_FALSE(enumerator->ListsGroups());

    std::vector<ActiveDirectory::CActiveDirectoryPersonPtr> persons{
        std::make_shared<ActiveDirectory::CActiveDirectoryPerson>()};
    enumerator->EnumeratePersons({}, persons, true);
    EXPECT_TRUE(persons.empty());
}

TEST(PlatformFactoriesTest, RegisteredCreatorIsUsed)
{
    using namespace ActiveDirectory::Platform;
    // Being static, this can be written by the creator without a capture and stays valid as long
    // as the creator is registered.
    static DirectoryEnumeratorArguments seen;
    SetDirectoryEnumeratorCreator(
        [](const DirectoryEnumeratorArguments& arguments)
        {
            seen = arguments;
            return std::unique_ptr<CActiveDirectoryEnumerator>();
        });
    EXPECT_FALSE(CreateDirectoryEnumerator(L"user@X", L"pw", L"h", L"d", false, false, false, L"", L"", L"",
                                           L"", L"", L"", L"", L"", false));
    // Reset before the checks so that later tests do not run this creator.
    SetDirectoryEnumeratorCreator(nullptr);
    EXPECT_EQ(seen.login, L"user@X");
    EXPECT_EQ(seen.password, L"pw");
    EXPECT_FALSE(seen.ldap);
}

TEST(PlatformFactoriesTest, ReadOnlyRecordsRefuseChanges)
{
    using namespace ActiveDirectory;
    CActiveDirectoryNode node;
    node.SetAttribute(L"name", "a");
    // Setting the same attribute again replaces its value.
    node.SetAttribute(L"name", "b");
    EXPECT_EQ(node.GetAttributes().at("name"), "b");
    node.SetReadOnly();
    EXPECT_THAT([&] { node.SetName(L"x"); },
                ThrowsMessage<std::runtime_error>("CActiveDirectoryNode: class is read only"));
    // A person reports the node's message, while the computer below reports one under its own
    // class name.
    CActiveDirectoryPerson person;
    person.SetReadOnly();
    EXPECT_THAT([&] { person.SetAttribute(L"x", "y"); },
                ThrowsMessage<std::runtime_error>("CActiveDirectoryNode: class is read only"));
    CActiveDirectoryComputer computer;
    computer.SetReadOnly();
    EXPECT_THAT([&] { computer.SetDnsHostName(L"x"); },
                ThrowsMessage<std::runtime_error>("CActiveDirectoryComputer: class is read only"));
}

TEST(PlatformFactoriesTest, PlatformObjects)
{
    EXPECT_TRUE(CreateSNMPEnvironment());
    std::unique_ptr<WindowsNetwork::Platform::CWindowsNetworkEnumerator> enumerator(
        CreateWindowsNetworkEnumerator());
    // Enumeration throws here, so a caller cannot mistake the missing support for an empty
    // network.
    EXPECT_THAT([&] { enumerator->EnumerateNodes("\\\\domain"); },
                ThrowsMessage<Brix::Common::Module::CLocalizedException>(
                    "CUnixWindowsNetworkEnumerator::EnumerateNodes is not supported on this platform"));
    EXPECT_EQ(ViaStream("%s=%d", "n", 5), "kept:n=5");
}

TEST(PlatformFactoriesTest, Vim25TypesByName)
{
    // This count has to be changed whenever a type is added to or removed from the registry.
    EXPECT_EQ(urn::vim25::GetTypeRegistry().size(), 37u);
    const auto traversal = urn::vim25::CreateByTypeName("TraversalSpec");
    EXPECT_EQ(traversal->GetTypeName(), "TraversalSpec");
    EXPECT_TRUE(dynamic_cast<urn::vim25::SelectionSpec*>(traversal.get()));
    // The temporary object lives until the end of the full expression, so the cast pointer is
    // still valid when it is tested.
    EXPECT_TRUE(dynamic_cast<urn::vim25::MethodFault*>(urn::vim25::CreateByTypeName("VimFault").get()));
    // An unknown name throws instead of giving null. The expected text is libstdc++'s own for
    // std::map::at, so it depends on the standard library in use.
    for (const std::string name : {"HostSystem", "loginresponse"})
        EXPECT_THAT([&] { urn::vim25::CreateByTypeName(name); }, ThrowsMessage<std::out_of_range>("map::at"));
}

}  // namespace
