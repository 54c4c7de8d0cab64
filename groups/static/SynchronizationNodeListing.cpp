// One level of an outside directory for the console's choice of a
// synchronisation path: the containers or computers of a directory server,
// the domains or computers of the Windows network. Nothing is stored.
#include "DataDefinition/StaticGroups/synchronizationnodetype_proto.pb.h"
#include "groups/static/BuiltInPermission.h"
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/StaticGroupsLog.h"
#include "infrastructure/utilities/WideText.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;
namespace Library = Brix::Common::Library;
using NodeType = Brix::Common::DataDefinition::StaticGroups::SynchronizationNodeType;

namespace
{
// Access value asked of IsAuthorized for each of the three objects in CheckListingRights.
constexpr std::int32_t kUseAccess = 1;
constexpr const char* kStaticGroupsUseObject = "00000000-0000-0000-7004-000000000017";
constexpr std::uint32_t kServerTaskPermissionKind = 40;
constexpr std::int32_t kGroupSynchronizationTask = 2;
constexpr std::int32_t kStaffSynchronizationTask = 13;
// The three codes go out as the second argument of CLocalizedException, beside the original text:
// directory, LDAP and network failures stay distinguishable for the receiver.
constexpr std::uint64_t kDirectoryListingFailure = 0x100000100;
constexpr std::uint64_t kLdapListingFailure = 0x100000101;
constexpr std::uint64_t kNetworkListingFailure = 0x100000102;

// Passes as soon as the current user may use one of three objects: static groups as such, or
// either of the two synchronisation tasks. A user with only the staff synchronisation task fails
// the first two checks and returns on the third. If none fits, a security exception leaves.
void CheckListingRights()
{
    const auto user = Brix::Common::Security::CUserContext::GetCurrent();
    for (const std::string& object :
         {std::string(kStaticGroupsUseObject),
          MakeBuiltInPermissionUuid(kServerTaskPermissionKind, kGroupSynchronizationTask),
          MakeBuiltInPermissionUuid(kServerTaskPermissionKind, kStaffSynchronizationTask)})
    {
        // Without a current user context the pointer is null; the test short-circuits on each pass
        // and the loop falls through to the throw.
        if (user && user->IsAuthorized(object, kUseAccess))
            return;
    }
    // A missing user context leaves the identifier in the text empty instead of dereferencing
    // null.
    throw Brix::Common::Security::CSecurityException(
        "ListSynchronizationNodes: User " + (user ? user->GetUserUuid() : std::string()) +
        " is not authorized to use static groups or staff synchronisation");
}

// Path and name are taken by value and moved in, so the temporaries from the string conversions
// are not copied again.
std::shared_ptr<Msg::CSynchronizationNode> MakeNode(NodeType type, std::string path, std::string name)
{
    auto node = std::make_shared<Msg::CSynchronizationNode>();
    node->SetNodeType(type);
    node->SetPath(std::move(path));
    node->SetName(std::move(name));
    // Comes last, once type, path and name are set.
    node->SetReadOnly();
    return node;
}

// Works in two stages: first it creates the enumerator from the credentials and settings, then it
// enumerates and turns each hit into a node. Either stage rethrows a standard exception as a
// localized one with the code matching the chosen protocol, for example 0x100000101 when the LDAP
// fallback is on. Nodes already added are then lost, since the caller never returns the response.
void ListDirectory(const Msg::CListSynchronizationNodesRequest& request,
                   Msg::CListSynchronizationNodesResponse& response)
{
    // This one flag decides the log text, the enumerator's mode and the failure code, so the three
    // always agree.
    const bool ldap = request.GetUseLdapFallback();
    const auto& fallback = request.GetLdapFallbackSettings();
    // The format is picked at run time, so it cannot be checked at compile time and needs
    // fmt::runtime. Both texts must keep exactly two placeholders for the two arguments.
    StaticGroupsLog()->info(fmt::runtime(ldap ? "Listing LDAP structure at '{}' at path '{}'"
                                              : "Listing Active Directory structure at '{}' at path '{}'"),
                            request.GetServerHostName(), request.GetListPath());
    // Declared outside the block because it must outlive the decoded login and password.
    std::unique_ptr<Library::ActiveDirectory::Platform::CActiveDirectoryEnumerator> enumerator;
    {
        // The plain credentials live only until the enumerator holds them.
        const std::string login = Library::XorScrambleBytes(request.GetServerCredentials().login(), false);
        // Decoding stands before the try, so an exception from it leaves unchanged, without a
        // listing failure code.
        const std::string password =
            Library::XorScrambleBytes(request.GetServerCredentials().password(), false);
        StaticGroupsLog()->info("Using username '{}'", login);
        // Only whether the password is empty reaches the log, never its text.
        StaticGroupsLog()->info(password.empty() ? "Using empty password" : "Using non empty password");
        try
        {
            const auto text = [](const std::string& value) { return Library::Utf8ToWideLenient(value); };
            // The fallback settings are handed over in both modes, together with the flag. Most
            // arguments are strings of one type, so the compiler would not notice two of them
            // swapped; keep the order in step with the factory's parameters.
            enumerator = Library::CreateDirectoryEnumerator(
                text(login), text(password), text(request.GetServerHostName()), text(request.GetListPath()),
                ldap, fallback.useldapv3(), fallback.usesimpleauthentication(),
                text(fallback.domaindistinguishednameattribute()), text(fallback.serverhostnameattribute()),
                text(fallback.nodesfilter()), text(fallback.nodedisplaynameattribute()),
                text(fallback.computersfilter()), text(fallback.computerdisplaynameattribute()),
                text(fallback.computerhostnameattribute()), text(fallback.computerhostnameregex()), true);
        }
        catch (const std::exception& failure)
        {
            throw Brix::Common::Module::CLocalizedException(
                failure.what(), ldap ? kLdapListingFailure : kDirectoryListingFailure);
        }
    }
    response.SetServerHostName(request.GetServerHostName());
    response.SetListPath(request.GetListPath());
    try
    {
        if (request.GetNodeType() == Brix::Common::DataDefinition::StaticGroups::ACTIVE_DIRECTORY_COMPUTER)
        {
            StaticGroupsLog()->info("Enumerating computers");
            std::vector<Library::ActiveDirectory::CActiveDirectoryComputerPtr> computers;
            enumerator->EnumerateComputers(computers, false, {}, false);
            for (const auto& computer : computers)
            {
                // A computer without a DNS name is left out, because that name becomes the node's
                // name. Three computers of which one has none give two nodes. The path is the
                // distinguished name.
                if (!computer->GetDnsHostName().empty())
                    response.GetNodes().push_back(MakeNode(
                        request.GetNodeType(), Library::Utf32ToUtf8String(computer->GetDistinguishedName()),
                        Library::Utf32ToUtf8String(computer->GetDnsHostName())));
            }
        }
        else
        {
            StaticGroupsLog()->info("Enumerating nodes");
            std::vector<Library::ActiveDirectory::CActiveDirectoryNodePtr> containers;
            enumerator->EnumerateNodes(containers, false);
            // Containers are taken over unfiltered, under their plain name;
            // ListSynchronizationNodes sends no third node type here.
            for (const auto& container : containers)
                response.GetNodes().push_back(MakeNode(
                    request.GetNodeType(), Library::Utf32ToUtf8String(container->GetDistinguishedName()),
                    Library::Utf32ToUtf8String(container->GetName())));
        }
    }
    catch (const std::exception& failure)
    {
        throw Brix::Common::Module::CLocalizedException(
            failure.what(), ldap ? kLdapListingFailure : kDirectoryListingFailure);
    }
}

// On success the response carries the requested path and no nodes; a standard exception from any
// step becomes a localized one with the network code.
void ListWindowsNetwork(const Msg::CListSynchronizationNodesRequest& request,
                        Msg::CListSynchronizationNodesResponse& response)
{
    StaticGroupsLog()->info("Listing Windows network structure at path '{}'", request.GetListPath());
    try
    {
        const std::unique_ptr<Library::WindowsNetwork::Platform::CWindowsNetworkEnumerator> enumerator(
            Library::CreateWindowsNetworkEnumerator());
        // Decoded so that a damaged stored value fails here; the enumerator
        // of this platform takes no credentials.
        Library::XorScrambleBytes(request.GetServerCredentials().password(), false);
        Library::XorScrambleBytes(request.GetServerCredentials().login(), false);
        // The result is not used; the call still matters because its failure reaches the
        // requester.
        enumerator->EnumerateNodes(request.GetListPath());
        // The nodes of this platform's enumerator carry neither kinds nor
        // children, so no domain and no computer can be told among them.
        response.SetListPath(request.GetListPath());
    }
    catch (const std::exception& failure)
    {
        throw Brix::Common::Module::CLocalizedException(failure.what(), kNetworkListingFailure);
    }
}
}  // namespace

// Checks the rights before it looks at the node type, so an unauthorized user gets the security
// exception whatever was asked. The type then picks the helper that fills the response, and each
// helper reads the type or path again from the request.
CServerStaticGroupsModule::Ptr<Msg::CListSynchronizationNodesResponse>
CServerStaticGroupsModule::ListSynchronizationNodes(const Ptr<Msg::CListSynchronizationNodesRequest>& request)
{
    StaticGroupsLog()->info("Listing synchronization nodes");
    CheckListingRights();
    auto response = std::make_shared<Msg::CListSynchronizationNodesResponse>();
    switch (request->GetNodeType())
    {
        case Brix::Common::DataDefinition::StaticGroups::ACTIVE_DIRECTORY_CONTAINER:
        case Brix::Common::DataDefinition::StaticGroups::ACTIVE_DIRECTORY_COMPUTER:
            ListDirectory(*request, *response);
            break;
        case Brix::Common::DataDefinition::StaticGroups::WINDOWS_NETWORK_DOMAIN:
        case Brix::Common::DataDefinition::StaticGroups::WINDOWS_NETWORK_COMPUTER:
            ListWindowsNetwork(*request, *response);
            break;
        case Brix::Common::DataDefinition::StaticGroups::VMWARE_FOLDER_COMPUTER:
        case Brix::Common::DataDefinition::StaticGroups::VMWARE_RESOURCE_POOL_COMPUTER:
            // Has no break, as the call is there to throw; control must not get past it into the
            // default case.
            ThrowNotImplemented("ListSynchronizationNodes for the virtual-machine inventory");
        default:
            throw std::runtime_error("ListSynchronizationNodes: Unknown node type to list");
    }
    return response;
}

}  // namespace Brix::StaticGroups::Server
