/*
 * Turns a refusal by the user security into a security exception, and offers a second exception
 * that names only the user and the object.
 */
#include "database/mappers/policies/PoliciesAccess.h"

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/UserSecurity.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void AuthorizeUser(CUserSecurity& security, const std::string& user, const std::string& object, bool read,
                   bool use, bool write)
{
    // The text gets the same three flags in the same order as the check, so it matches the rights
    // asked for.
    if (!security.IsUserAuthorized(user, object, read, use, write))
        throw Brix::Common::Security::CSecurityException(
            CHierarchyMap::RefusalText("AuthorizeUser: ", user, object, read, use, write));
}

void ThrowNotAuthorizedForObject(const std::string& user, const std::string& object)
{
    throw Brix::Common::Security::CSecurityException("User " + user + " is not authorized to access object " +
                                                     object);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
