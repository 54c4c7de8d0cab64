// The authorization of a unique modifier: the map's decisions on the working
// copy that the modifier holds locked.

#include "database/hierarchy/UniqueModifier.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Asks the internal variant, which suits a caller that already holds the working copy locked, so
// no lock is taken here.
bool CHierarchyMap::CUniqueModifier::IsUserAuthorized(const std::string& user, const std::string& object,
                                                      bool read, bool use, bool write) const
{
    return map->IsUserAuthorizedInternal(user, object, read, use, write);
}

// The throwing form of IsUserAuthorized: it returns quietly when access is granted. The exception
// text is built from the user, the object and the three requested rights.
void CHierarchyMap::CUniqueModifier::AuthorizeUser(const std::string& user, const std::string& object,
                                                   bool read, bool use, bool write) const
{
    if (IsUserAuthorized(user, object, read, use, write))
        return;
    throw Brix::Common::Security::CSecurityException(
        RefusalText("CUniqueModifier::AuthorizeUser: ", user, object, read, use, write));
}

// Has no result to test; a refusal can only reach the caller as an exception from the map.
void CHierarchyMap::CUniqueModifier::CheckHomeGroup(const std::string& user,
                                                    const std::string& homeGroup) const
{
    map->CheckHomeGroupInternal(user, homeGroup);
}

// Passes unresolved straight to the map, so what the list holds afterwards is decided there.
void CHierarchyMap::CUniqueModifier::CheckUserAccessRights(const std::string& user,
                                                           const std::vector<CAccessRightRequest>& request,
                                                           std::vector<CUnresolvedRight>& unresolved) const
{
    map->CheckUserAccessRightsInternal(user, request, unresolved);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
