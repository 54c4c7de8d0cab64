// The directory source of the static group synchronisation: computers and
// containers below a distinguished name of a Windows domain or of an LDAP
// server, each computer in the group of its parent container.
#include <locale>
#include <map>

#include "DataDefinition/Task/Server/staticgroupthirdpartyresourcesynchronization_proto.pb.h"
#include "database/groups/SynchronizationGroup.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/ServerTaskTraceLog.h"
#include "groups/static/StaticGroupsLog.h"
#include "groups/static/SynchronizationTreePruning.h"
#include "infrastructure/utilities/WideText.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;
namespace Library = Brix::Common::Library;
using Brix::Common::Database::CSynchronizationGroup;
using Settings = Brix::Common::DataDefinition::Task::Server::StaticGroupThirdPartyResourceSynchronization;

namespace
{
// Progress and failure each have a directory and an LDAP variant here; the `ldap` flag in the
// method below picks which one goes into the trace.
constexpr std::uint64_t kReadingDirectory = 0x100000050;
constexpr std::uint64_t kReadingLdap = 0x100000052;
constexpr std::uint64_t kDirectoryFailure = 0x100000053;
constexpr std::uint64_t kLdapFailure = 0x100000054;

// Lowers the text one wide character at a time with the global locale and converts to UTF-8 last,
// because lowering single bytes would not handle characters that take several. "PC1.Corp.LOCAL"
// becomes "pc1.corp.local", so host names that differ only in case give the same key.
std::string LowerCaseUtf8(const std::wstring& text)
{
    const std::locale locale;
    std::wstring lower;
    lower.reserve(text.size());
    for (const wchar_t c : text)
        lower.push_back(std::tolower(c, locale));
    return Library::Utf32ToUtf8String(lower);
}

/// Groups by distinguished name, without regard to case; missing ones are
/// made on first use.
class CGroupIndex
{
public:
    // Files the root under the name of the searched container, so that objects whose parent is
    // that container land in the root itself and not in a new group.
    CGroupIndex(const std::string& rootName, std::shared_ptr<CSynchronizationGroup> root)
    {
        m_groups.emplace(rootName, std::move(root));
    }
    // The returned reference points into the map. `std::map` keeps it valid while later calls add
    // further names, so a caller may hold one result while asking for another.
    const std::shared_ptr<CSynchronizationGroup>& Get(const std::string& distinguishedName)
    {
        // An unknown name makes `operator[]` insert a null pointer, which is replaced at once so
        // that callers get a usable group.
        auto& group = m_groups[distinguishedName];
        if (!group)
            group = std::make_shared<CSynchronizationGroup>();
        return group;
    }

private:
    std::map<std::string, std::shared_ptr<CSynchronizationGroup>, CSynchronizationGroup::NameLessIgnoringCase>
        m_groups;
};
}  // namespace

// Computers are read first and filed by parent name, then containers are read and linked into a
// tree, which is pruned and handed to `FinishSynchronization`. Groups are shared pointers, so it
// doesn't matter that a group gets its computers before its place in the tree.
void CServerStaticGroupsModule::ActiveDirectorySynchronization(
    IAuditLog& auditLog, const Ptr<Msg::CStaticGroupThirdPartyResourceSynchronization>& message)
{
    const Settings& task = message->GetConfiguration();
    // Declared outside the `try` so that the handler can read it. Until the settings have been
    // read it is false, and a failure that early is reported with the directory code.
    bool ldap = false;
    try
    {
        // A copy, because the server-wide values may be written over it while the message's own
        // configuration stays as it came.
        Settings::ActiveDirectorySettings settings = task.activedirectorysettings();
        const auto serverWide = m_serverConfiguration->GetActiveDirectorySettings();
        // The server-wide settings step in only when server, login, password and container are all
        // empty. A single filled field keeps the task's own settings, so values from the two
        // sources are not mixed.
        if (serverWide.enabled && settings.server().empty() && settings.usercredentials().login().empty() &&
            settings.usercredentials().password().empty() && settings.containerdistinguishedname().empty())
        {
            StaticGroupsLog()->info(
                "Server-wide Active Directory settings are present and will be used for the connection.");
            settings.set_server(serverWide.host);
            // Login and password are put through the scrambler here because the step that fills
            // the plain credentials applies it to whatever `settings` holds, whichever source it
            // came from.
            settings.mutable_usercredentials()->set_login(Library::XorScrambleString(serverWide.user, false));
            settings.mutable_usercredentials()->set_password(
                Library::XorScrambleString(serverWide.password, false));
            settings.set_containerdistinguishedname(serverWide.rootContainer);
        }

        const std::string& server = settings.server();
        const std::string& container = settings.containerdistinguishedname();
        // The mere presence of the fallback settings selects LDAP, even if each field in them is
        // empty.
        ldap = settings.has_ldapfallbacksettings();
        const auto& fallback = settings.ldapfallbacksettings();
        // Without fallback settings the flags and texts are their defaults:
        // false and empty.
        const auto text = [](const std::string& value) { return Library::Utf8ToWideLenient(value); };
        std::vector<std::wstring> excluded;
        for (const auto& name : settings.excludeddistinguishednames())
            excluded.push_back(Library::Utf8ToWideLenient(name));

        StaticGroupsLog()->info(
            fmt::runtime(ldap ? "Reading structure from LDAP at '{}' at path '{}'"
                              : "Reading structure from Active Directory at '{}' at path '{}'"),
            server, container);
        SendTaskTrace(*message, ldap ? kReadingLdap : kReadingDirectory, "",
                      Brix::Common::Message::Logs::ServerTaskStatus::Running, 1);

        std::unique_ptr<Library::ActiveDirectory::Platform::CActiveDirectoryEnumerator> enumerator;
        {
            // The plain credentials live only until the enumerator holds them.
            std::string login;
            std::string password;
            // Without credentials both strings stay empty and are passed on that way.
            if (settings.has_usercredentials())
            {
                login = Library::XorScrambleBytes(settings.usercredentials().login(), false);
                password = Library::XorScrambleBytes(settings.usercredentials().password(), false);
            }
            StaticGroupsLog()->info("Using username '{}'", login);
            StaticGroupsLog()->info(password.empty() ? "Using empty password" : "Using non empty password");
            enumerator = Library::CreateDirectoryEnumerator(
                Library::Utf8ToWideLenient(login), Library::Utf8ToWideLenient(password),
                Library::Utf8ToWideLenient(server), Library::Utf8ToWideLenient(container), ldap,
                fallback.useldapv3(), fallback.usesimpleauthentication(),
                text(fallback.domaindistinguishednameattribute()), text(fallback.serverhostnameattribute()),
                text(fallback.nodesfilter()), text(fallback.nodedisplaynameattribute()),
                text(fallback.computersfilter()), text(fallback.computerdisplaynameattribute()),
                text(fallback.computerhostnameattribute()), text(fallback.computerhostnameregex()), true);
        }

        // In this mode the computers go straight into the root and no containers are read, so the
        // result is one flat group.
        const bool onlyComputers = task.synchronizedobjects() == Settings::ONLY_COMPUTERS;
        // Display names are used only when the fallback settings name an attribute for them.
        // Otherwise each computer gets an empty one, and the final step is told so by a 0.
        const bool displayNames = !fallback.computerdisplaynameattribute().empty();
        const auto root = std::make_shared<CSynchronizationGroup>();
        CGroupIndex index(container, root);

        std::vector<Library::ActiveDirectory::CActiveDirectoryComputerPtr> computers;
        enumerator->EnumerateComputers(computers, true, excluded, settings.ignoredisabledcomputers());
        for (const auto& computer : computers)
        {
            const std::string hostName = LowerCaseUtf8(computer->GetDnsHostName());
            const std::string name = Library::Utf32ToUtf8String(computer->GetName());
            // The host name is the key under which a group holds a computer, so one without it
            // cannot be filed. It is logged and passed over, and the run goes on.
            if (hostName.empty())
            {
                StaticGroupsLog()->info(
                    "Skipping computer with name '{}' because it is missing DNS host name attribute", name);
                continue;
            }
            const std::string displayName = displayNames ? name : std::string();
            // A computer "CN=PC1,OU=Sales,DC=corp" goes into the group of "OU=Sales,DC=corp". That
            // group may be created here and is not reachable from the root until the container
            // pass links it.
            auto& group = onlyComputers ? *root
                                        : *index.Get(Library::GetParentFromDistinguishedName(
                                              Library::Utf32ToUtf8String(computer->GetDistinguishedName())));
            group.computers.emplace(hostName, displayName);
        }

        if (!onlyComputers)
        {
            std::vector<Library::ActiveDirectory::CActiveDirectoryNodePtr> containers;
            enumerator->EnumerateNodes(containers, true);
            for (const auto& node : containers)
            {
                const std::string distinguishedName =
                    Library::Utf32ToUtf8String(node->GetDistinguishedName());
                // This is the same object that the computer pass filled. With "DC=corp" as the
                // searched container, "OU=Sales,DC=corp" is attached to the root under its node
                // name. A child may come before its parent: the parent's group is then created
                // empty and linked when its own node is reached.
                const auto group = index.Get(distinguishedName);
                const auto& parent = index.Get(Library::GetParentFromDistinguishedName(distinguishedName));
                parent->groups.emplace(Library::Utf32ToUtf8String(node->GetName()), group);
            }
        }

        StaticGroupsLog()->info("Pruning groups without computers");
        // Has to wait until the containers are linked, since only the complete tree shows which
        // branches lead to computers.
        PruneEmptySynchronizationGroups(*root);
        FinishSynchronization(auditLog, *message, root, 0, displayNames ? 1 : 0,
                              "Synchronizing structure with database at static group with uuid {}");
    }
    catch (const std::exception&)
    {
        // The trace reports the failure for the task, and the rethrow below still lets the caller
        // see the original exception.
        SendMessage(MakeServerTaskFailureTraceLog(GetProductInstanceId(), *message, std::current_exception(),
                                                  ldap ? kLdapFailure : kDirectoryFailure));
        throw;
    }
}

}  // namespace Brix::StaticGroups::Server
