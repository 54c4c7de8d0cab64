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

std::string ViaStream(const char* format, ...)
{
    std::string output = "kept:";
    va_list arguments;
    va_start(arguments, format);
    AppendFormattedViaStream(output, format, arguments);
    va_end(arguments);
    return output;
}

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
    for (const std::string name : {"DC=x", "A", ",DC=x", ""})
        EXPECT_THAT([&] { GetParentFromDistinguishedName(name); },
                    ThrowsMessage<std::runtime_error>(
                        "GetParentFromDistinguishedName: Distinguished name has bad format or no parent"))
            << name;
}

TEST(PlatformFactoriesTest, DirectoryEnumeratorByKind)
{
    using namespace ActiveDirectory::Platform::Unix;
    const auto ldap = CreateDirectoryEnumerator(L"u", L"p", L"h", L"d", true, true, false, L"1", L"2", L"3",
                                                L"4", L"5", L"6", L"7", 389, true);
    const auto* ldapEnumerator = dynamic_cast<const CUnixLdapEnumerator*>(ldap.get());
    ASSERT_TRUE(ldapEnumerator);
    EXPECT_EQ(ldapEnumerator->GetArguments().connection[3], L"d");
    EXPECT_EQ(ldapEnumerator->GetArguments().ldapTexts[6], L"7");
    EXPECT_EQ(ldapEnumerator->GetArguments().ldapArgument, 389);
    EXPECT_TRUE(ldapEnumerator->GetArguments().secure);

    const auto domain = CreateDirectoryEnumerator(L"user@X", L"pw", L"h", L"d", false, false, false, L"", L"",
                                                  L"", L"", L"", L"", L"", 0, false);
    const auto* domainEnumerator = dynamic_cast<const CUnixActiveDirectoryEnumerator*>(domain.get());
    ASSERT_TRUE(domainEnumerator);
    EXPECT_EQ(domainEnumerator->GetFlags(), 0);
    EXPECT_EQ(domainEnumerator->GetConnection(0), L"user@X");
    EXPECT_EQ(domainEnumerator->GetCredentialCache(), "");
}

TEST(PlatformFactoriesTest, PlatformObjects)
{
    EXPECT_TRUE(CreateSNMPEnvironment());
    std::unique_ptr<WindowsNetwork::Platform::CWindowsNetworkEnumerator> enumerator(
        CreateWindowsNetworkEnumerator());
    EXPECT_THAT([&] { enumerator->EnumerateNodes("\\\\domain"); },
                ThrowsMessage<Brix::Common::Module::CLocalizedException>(
                    "CUnixWindowsNetworkEnumerator::EnumerateNodes is not supported on this platform"));
    EXPECT_EQ(ViaStream("%s=%d", "n", 5), "kept:n=5");
}

TEST(PlatformFactoriesTest, Vim25TypesByName)
{
    EXPECT_EQ(urn::vim25::GetTypeRegistry().size(), 37u);
    const auto traversal = urn::vim25::CreateByTypeName("TraversalSpec");
    EXPECT_EQ(traversal->GetTypeName(), "TraversalSpec");
    EXPECT_TRUE(dynamic_cast<urn::vim25::SelectionSpec*>(traversal.get()));
    EXPECT_TRUE(dynamic_cast<urn::vim25::MethodFault*>(urn::vim25::CreateByTypeName("VimFault").get()));
    for (const std::string name : {"HostSystem", "loginresponse"})
        EXPECT_THAT([&] { urn::vim25::CreateByTypeName(name); }, ThrowsMessage<std::out_of_range>("map::at"));
}

}  // namespace
