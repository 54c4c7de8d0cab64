#include "infrastructure/utilities/integrations/PlatformFactories.h"

#include <cstdio>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Brix::Common::Library
{

std::shared_ptr<SNMPTrap::Platform::Unix::CSNMPEnvironment> CreateSNMPEnvironment()
{
    return std::make_shared<SNMPTrap::Platform::Unix::CSNMPEnvironment>();
}

WindowsNetwork::Platform::CWindowsNetworkEnumerator* CreateWindowsNetworkEnumerator()
{
    return new WindowsNetwork::Platform::Unix::CUnixWindowsNetworkEnumerator();
}

std::unique_ptr<ActiveDirectory::Platform::CActiveDirectoryEnumerator> CreateDirectoryEnumerator(
    const std::wstring& connection1, const std::wstring& connection2, const std::wstring& connection3,
    const std::wstring& connection4, bool ldap, bool ldapFlag1, bool ldapFlag2, const std::wstring& ldapText1,
    const std::wstring& ldapText2, const std::wstring& ldapText3, const std::wstring& ldapText4,
    const std::wstring& ldapText5, const std::wstring& ldapText6, const std::wstring& ldapText7,
    int32_t ldapArgument, bool secure)
{
    using namespace ActiveDirectory::Platform::Unix;
    if (ldap)
    {
        LdapEnumeratorArguments arguments{
            {connection1, connection2, connection3, connection4},
            {ldapFlag1, ldapFlag2},
            {ldapText1, ldapText2, ldapText3, ldapText4, ldapText5, ldapText6, ldapText7},
            ldapArgument,
            secure};
        return std::make_unique<CUnixLdapEnumerator>(std::move(arguments));
    }
    return std::make_unique<CUnixActiveDirectoryEnumerator>(0, connection1, connection2, connection3,
                                                            connection4, secure, std::string());
}

std::string GetParentFromDistinguishedName(const std::string& name)
{
    static const char* const kError =
        "GetParentFromDistinguishedName: Distinguished name has bad format or no parent";
    if (name.size() < 2)
        throw std::runtime_error(kError);
    bool quoted = false;
    size_t separator = std::string::npos;
    for (size_t i = 1; i < name.size(); ++i)
    {
        const char c = name[i];
        const bool escaped = name[i - 1] == '\\';
        if (c == '"' && !escaped)
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == ';') && !escaped)
        {
            separator = i;
            break;
        }
    }
    if (separator == std::string::npos)
        throw std::runtime_error(kError);
    const std::locale locale;
    size_t begin = separator + 1;
    size_t end = name.size();
    while (begin < end && std::isspace(name[begin], locale))
        ++begin;
    while (end > begin && std::isspace(name[end - 1], locale))
        --end;
    return name.substr(begin, end - begin);
}

std::string FormatWithStream(const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    va_copy(copy, arguments);
    std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    std::ostringstream stream;
    stream.write(buffer.data(), length);
    return stream.str();
}

void AppendFormattedViaStream(std::string& output, const char* format, va_list arguments)
{
    output += FormatWithStream(format, arguments);
}

}  // namespace Brix::Common::Library
