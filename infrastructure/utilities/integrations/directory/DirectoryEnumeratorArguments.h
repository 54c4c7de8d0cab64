#pragma once
// What CreateDirectoryEnumerator is given, by name, in the order it is given.

#include <string>

namespace Brix::Common::Library::ActiveDirectory::Platform
{

struct DirectoryEnumeratorArguments
{
    std::wstring login;
    std::wstring password;
    /// Host name or address, optionally followed by ":" and a port.
    std::wstring server;
    /// Base distinguished name of every search; empty: found at construction.
    std::wstring searchBase;
    /// A plain LDAP directory; false: a Windows domain.
    bool ldap = false;
    // The LDAP enumerator's own settings; the domain enumerator ignores them.
    bool useLdapV3 = false;
    bool useSimpleAuthentication = false;
    std::wstring domainDistinguishedNameAttribute;
    std::wstring serverHostNameAttribute;
    std::wstring nodesFilter;
    std::wstring nodeDisplayNameAttribute;
    /// Selects computers or persons (the computers or the user filter).
    std::wstring objectFilter;
    std::wstring computerDisplayNameAttribute;
    std::wstring computerHostNameAttribute;
    /// Whole-value regular expression (Perl syntax) over the host-name value.
    std::wstring computerHostNameRegex;
    /// The caller allows a secure connection; it is used only when the
    /// environment variable QUOR_ENABLE_LDAPS is set as well.
    bool secure = false;
};

}  // namespace Brix::Common::Library::ActiveDirectory::Platform
