#pragma once
// Escaping of outside texts placed into LDAP search filters and distinguished
// names, so that a name holding special characters matches only itself.

#include <string>

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

/// A filter assertion value: "*", "(", ")", "\" and NUL become "\" and two
/// lower-case hexadecimal digits (RFC 4515).
std::string EscapeFilterValue(const std::string& value);

/// An attribute value of a distinguished name: "\" before each of
/// `"+,;<>\` and "=", before a leading "#" or space and a trailing space,
/// NUL as "\00" (RFC 4514).
std::string EscapeDistinguishedNameValue(const std::string& value);

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
