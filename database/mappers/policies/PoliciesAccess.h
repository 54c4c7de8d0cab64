#pragma once

#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CUserSecurity;

/// Throws CSecurityException "AuthorizeUser: User <user> is not authorized to
/// access object <object> for:" followed by the asked rights when the user
/// security refuses any of them. The policies store checks every right it
/// needs through this one call.
void AuthorizeUser(CUserSecurity& security, const std::string& user, const std::string& object, bool read,
                   bool use, bool write);

/// Throws CSecurityException "User <user> is not authorized to access object
/// <object>": how a policy or target that cannot be loaded is reported, so a
/// caller cannot tell a missing object from a forbidden one.
[[noreturn]] void ThrowNotAuthorizedForObject(const std::string& user, const std::string& object);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
