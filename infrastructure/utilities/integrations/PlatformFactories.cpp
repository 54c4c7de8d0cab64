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
    // Deleting through the returned base pointer works because the base class has a virtual
    // destructor.
    return new WindowsNetwork::Platform::Unix::CUnixWindowsNetworkEnumerator();
}

namespace
{

DirectoryEnumeratorCreator g_directoryEnumeratorCreator = nullptr;

}  // namespace

void SetDirectoryEnumeratorCreator(DirectoryEnumeratorCreator creator)
{
    // Replaces any earlier creator; enumerators already handed out are unaffected.
    g_directoryEnumeratorCreator = creator;
}

std::unique_ptr<ActiveDirectory::Platform::CActiveDirectoryEnumerator> CreateDirectoryEnumerator(
    const std::wstring& login, const std::wstring& password, const std::wstring& server,
    const std::wstring& searchBase, bool ldap, bool useLdapV3, bool useSimpleAuthentication,
    const std::wstring& domainDistinguishedNameAttribute, const std::wstring& serverHostNameAttribute,
    const std::wstring& nodesFilter, const std::wstring& nodeDisplayNameAttribute,
    const std::wstring& objectFilter, const std::wstring& computerDisplayNameAttribute,
    const std::wstring& computerHostNameAttribute, const std::wstring& computerHostNameRegex, bool secure)
{
    using namespace ActiveDirectory::Platform;
    // The members are filled by position. Neighbouring texts and flags share a type, so a swapped
    // pair would still compile; keep this order equal to the struct's.
    DirectoryEnumeratorArguments arguments{login,
                                           password,
                                           server,
                                           searchBase,
                                           ldap,
                                           useLdapV3,
                                           useSimpleAuthentication,
                                           domainDistinguishedNameAttribute,
                                           serverHostNameAttribute,
                                           nodesFilter,
                                           nodeDisplayNameAttribute,
                                           objectFilter,
                                           computerDisplayNameAttribute,
                                           computerHostNameAttribute,
                                           computerHostNameRegex,
                                           secure};
    if (g_directoryEnumeratorCreator)
        return g_directoryEnumeratorCreator(arguments);
    return std::make_unique<StandIn::CStandInDirectoryEnumerator>(std::move(arguments));
}

// Finds the first comma or semicolon that is neither inside quotes nor preceded by a backslash,
// and returns the trimmed rest. For "CN=Doe\, John, OU=Staff" the first comma is skipped and the
// result is "OU=Staff".
std::string GetParentFromDistinguishedName(const std::string& name)
{
    static const char* const kError =
        "GetParentFromDistinguishedName: Distinguished name has bad format or no parent";
    if (name.size() < 2)
        throw std::runtime_error(kError);
    bool quoted = false;
    size_t separator = std::string::npos;
    // Starting at 1 keeps the look back at name[i - 1] within the text.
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
    // A default-constructed locale is a copy of the current global one, which therefore decides
    // what counts as a blank.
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
    // Formatting uses up a va_list, so each of the two passes works on its own copy.
    va_list copy;
    va_copy(copy, arguments);
    // The first pass only measures; the result excludes the terminating zero, so "abc" gives 3 and
    // needs a buffer of 4.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    va_copy(copy, arguments);
    std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    std::ostringstream stream;
    // Writing by length leaves out the terminator and keeps zero bytes that a %c may have
    // produced.
    stream.write(buffer.data(), length);
    return stream.str();
}

void AppendFormattedViaStream(std::string& output, const char* format, va_list arguments)
{
    output += FormatWithStream(format, arguments);
}

}  // namespace Brix::Common::Library
