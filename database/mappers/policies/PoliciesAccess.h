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

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
