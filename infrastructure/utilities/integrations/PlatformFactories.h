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

/// The LDAP enumerator when `ldap` is set (every argument but the flag, in
/// order), else the Windows-domain enumerator with the four connection texts,
/// the secure flag and the default credential cache.
std::unique_ptr<ActiveDirectory::Platform::CActiveDirectoryEnumerator> CreateDirectoryEnumerator(
    const std::wstring& connection1, const std::wstring& connection2, const std::wstring& connection3,
    const std::wstring& connection4, bool ldap, bool ldapFlag1, bool ldapFlag2, const std::wstring& ldapText1,
    const std::wstring& ldapText2, const std::wstring& ldapText3, const std::wstring& ldapText4,
    const std::wstring& ldapText5, const std::wstring& ldapText6, const std::wstring& ldapText7,
    int32_t ldapArgument, bool secure);

/// The distinguished name of the parent container; throws std::runtime_error
/// "GetParentFromDistinguishedName: Distinguished name has bad format or no
/// parent".
std::string GetParentFromDistinguishedName(const std::string& name);

/// The formatted text through a text stream; empty when the format fails.
std::string FormatWithStream(const char* format, va_list arguments);

/// Appends FormatWithStream's text; never throws for a bad format.
void AppendFormattedViaStream(std::string& output, const char* format, va_list arguments);

}  // namespace Brix::Common::Library
