#pragma once
// The small helpers in front of the platform integrations: the factories of
// the SNMP environment, the Windows network enumerator and the directory
// enumerators, the parent of a directory name, and printf-style formatting
// through a text stream.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "infrastructure/utilities/integrations/standin/PlatformIntegrations.h"

namespace Brix::Common::Library
{

std::shared_ptr<SNMPTrap::Platform::Unix::CSNMPEnvironment> CreateSNMPEnvironment();

/// A new Linux enumerator, owned by the caller.
WindowsNetwork::Platform::CWindowsNetworkEnumerator* CreateWindowsNetworkEnumerator();

/// Makes the enumerator for one set of arguments; the caller owns it.
using DirectoryEnumeratorCreator = std::unique_ptr<ActiveDirectory::Platform::CActiveDirectoryEnumerator> (*)(
    const ActiveDirectory::Platform::DirectoryEnumeratorArguments& arguments);

/// Registers the creator of the real enumerators (done by the code that
/// implements them, so this library links none of it); null brings back the
/// stand-in. Not synchronised: set it while the program starts.
void SetDirectoryEnumeratorCreator(DirectoryEnumeratorCreator creator);

/// The LDAP enumerator when `ldap` is set (every argument but the flag, in
/// order), else the Windows-domain enumerator with the four connection texts,
/// the secure flag and the default credential cache. While no creator is
/// registered it hands out the stand-in, which finds nothing. A constructor's
/// failure propagates.
std::unique_ptr<ActiveDirectory::Platform::CActiveDirectoryEnumerator> CreateDirectoryEnumerator(
    const std::wstring& login, const std::wstring& password, const std::wstring& server,
    const std::wstring& searchBase, bool ldap, bool useLdapV3, bool useSimpleAuthentication,
    const std::wstring& domainDistinguishedNameAttribute, const std::wstring& serverHostNameAttribute,
    const std::wstring& nodesFilter, const std::wstring& nodeDisplayNameAttribute,
    const std::wstring& objectFilter, const std::wstring& computerDisplayNameAttribute,
    const std::wstring& computerHostNameAttribute, const std::wstring& computerHostNameRegex, bool secure);

/// The distinguished name of the parent container; throws std::runtime_error
/// "GetParentFromDistinguishedName: Distinguished name has bad format or no
/// parent".
std::string GetParentFromDistinguishedName(const std::string& name);

/// The formatted text through a text stream; empty when the format fails.
std::string FormatWithStream(const char* format, va_list arguments);

/// Appends FormatWithStream's text; never throws for a bad format.
void AppendFormattedViaStream(std::string& output, const char* format, va_list arguments);

}  // namespace Brix::Common::Library
