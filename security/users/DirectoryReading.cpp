/*
 * Feeds one directory read into the tree. ReadDirectory builds a single enumerator from the query
 * and uses it for two passes, persons first and then nodes, and EntryOf turns each result into the
 * UTF-8 entry that the tree accepts. Each pass is collected completely before its entries are
 * added.
 */
#include "security/users/DirectoryReading.h"

#include "infrastructure/utilities/WideText.h"
#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "infrastructure/utilities/integrations/directory/ActiveDirectoryEnumerator.h"
#include "security/users/DirectoryTree.h"

namespace Brix::Users::Server
{

namespace
{

// The meaning of the computer texts belongs to the enumerator; a user-group
// read always passes these two.
const std::wstring kComputerHostNameAttribute = L"empty";
const std::wstring kComputerHostNameRegex;
// Whether a secure connection may be used; the enumerator decides whether it
// is.
constexpr bool kSecureAllowed = true;

// A template because persons and nodes are different types that share only the two getters used
// here.
template <class Entry>
DirectoryEntry EntryOf(const Entry& entry)
{
    return {Brix::Common::Library::Utf32ToUtf8String(entry.GetDistinguishedName()), entry.GetAttributes()};
}

}  // namespace

void ReadDirectory(const DirectoryQuery& query, const std::vector<std::wstring>& userAttributes,
                   const std::vector<std::wstring>& groupAttributes, CDirectoryTree& tree)
{
    auto enumerator = Brix::Common::Library::CreateDirectoryEnumerator(
        query.login, query.password, query.server, query.containerPath, query.ldap, query.useLdapV3,
        query.useSimpleAuthentication, query.domainNameAttribute, query.hostNameAttribute, query.nodesFilter,
        query.groupNameAttribute, query.userFilter, query.userNameAttribute, kComputerHostNameAttribute,
        kComputerHostNameRegex, kSecureAllowed);

    std::vector<Brix::Common::Library::ActiveDirectory::CActiveDirectoryPersonPtr> persons;
    enumerator->EnumeratePersons(userAttributes, persons, true);
    for (const auto& person : persons)
        tree.AddPerson(EntryOf(*person));

    // The person pass got its attributes as an argument; the node pass has no such parameter and
    // uses what is set here, so this must precede EnumerateNodes.
    enumerator->SetAttributes(groupAttributes);
    std::vector<Brix::Common::Library::ActiveDirectory::CActiveDirectoryNodePtr> nodes;
    enumerator->EnumerateNodes(nodes, true);
    for (const auto& node : nodes)
        tree.AddNode(EntryOf(*node));
}

}  // namespace Brix::Users::Server
