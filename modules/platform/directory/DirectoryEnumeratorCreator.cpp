/*
 * Chooses between the LDAP and the Active Directory enumerator from a set of arguments and
 * installs that choice as a callback. Registration only stores the function's address; an
 * enumerator is built when the callback runs, and the `ldap` flag then decides its type.
 */
#include "modules/platform/directory/DirectoryEnumeratorCreator.h"

#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "modules/platform/directory/UnixActiveDirectoryEnumerator.h"
#include "modules/platform/directory/UnixLdapEnumerator.h"

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

namespace
{

std::unique_ptr<CActiveDirectoryEnumerator> CreateEnumerator(const DirectoryEnumeratorArguments& a)
{
    // The enumerators write a discovered base and server back; the factory's
    // caller keeps its own texts.
    std::wstring server = a.server;
    std::wstring searchBase = a.searchBase;
    // Filters, attribute names, the host name pattern and the LDAP version reach only this
    // enumerator; for the Active Directory one those fields of `a` have no effect.
    if (a.ldap)
        return std::make_unique<CUnixLdapEnumerator>(
            a.login, a.password, server, searchBase, a.useLdapV3, a.useSimpleAuthentication,
            a.domainDistinguishedNameAttribute, a.serverHostNameAttribute, a.nodesFilter,
            a.nodeDisplayNameAttribute, a.objectFilter, a.computerDisplayNameAttribute,
            a.computerHostNameAttribute, a.computerHostNameRegex, a.secure);
    return std::make_unique<CUnixActiveDirectoryEnumerator>(false, a.login, a.password, server, searchBase,
                                                            a.secure, std::string());
}

}  // namespace

void RegisterDirectoryEnumerators()
{
    SetDirectoryEnumeratorCreator(&CreateEnumerator);
}

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
