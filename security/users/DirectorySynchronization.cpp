// The directory synchronisation run: reads the persons and containers below a
// directory path, builds the user-group tree from them and hands it to the
// store, which mirrors it below one user group of the server.
#include <algorithm>
#include <set>

#include "DataDefinition/Task/Server/staffthirdpartyresourcesynchronization_proto.pb.h"
#include "database/usergroups/UserGroupsManagementMapper.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/WideText.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "infrastructure/utilities/staff/TranslateTable.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "messages/logs/EventLogReceived.h"
#include "messages/logs/ServerTaskTraceLog.h"
#include "security/users/DirectoryReading.h"
#include "security/users/DirectoryTree.h"
#include "security/users/UsersModule.h"

namespace Brix::Users::Server
{

namespace Msg = Brix::Common::Message::Users;
namespace Setter = Brix::Common::Library::Staff::PlaceholderSetter;
using Settings = CUsersModule::SynchronizationSettings;
using ConnectionSettings = Settings::ActiveDirectorySettings;
using Brix::Common::Library::DecodeUtf8ToWide;
using Brix::Common::Library::Utf32ToUtf8String;
using Brix::Common::Message::Logs::MakeServerTaskTraceLog;
using Brix::Common::Message::Logs::ServerTaskStatus;

namespace
{

// Message identifiers of the status records: reading from LDAP, reading from
// Active Directory, synchronising with the database, finished.
constexpr std::uint64_t kReadingLdap = 0x100000052;
constexpr std::uint64_t kReadingActiveDirectory = 0x100000050;
constexpr std::uint64_t kSynchronizing = 0x100000051;
constexpr std::uint64_t kFinished = 0x10000000B;
constexpr std::int64_t kStatusSeverity = 1;
// Whether the stored secrets are kept raw; settings keep them as hex text.
constexpr bool kRawSecret = false;

std::shared_ptr<spdlog::logger> Log()
{
    return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Users);
}

// The attribute names of the texts a setter walks over, without changing
// them.
void CollectPlaceholderAttributes(google::protobuf::Message& data,
                                  const CUsersModule::PlaceholderSetterPtr& setter,
                                  std::set<std::wstring>& names)
{
    // The names are captured by reference, which is enough because the set belongs to the caller
    // and outlives this call.
    setter->Invoke(data,
                   [&names](const std::string& current, std::string&, Setter::Invocation&)
                   {
                       // A field without text names no attribute, so there is nothing to request
                       // for it.
                       if (!current.empty())
                           names.insert(DecodeUtf8ToWide(current));
                       // False reports that no value was supplied, the same answer UserResolver
                       // gives for a field it leaves as it is.
                       return false;
                   });
}

// Builds the list in a set, so an attribute used in several places is requested once and the
// result comes out sorted. With the name "cn", the description "cn" and a template field "mail",
// the list is {"cn", "mail"}. A null description adds nothing.
std::vector<std::wstring> AttributeList(const std::string& nameAttribute,
                                        const std::string* descriptionAttribute, Settings& settings,
                                        const CUsersModule::PlaceholderSetterPtr& setter)
{
    std::set<std::wstring> names{DecodeUtf8ToWide(nameAttribute)};
    if (descriptionAttribute)
        names.insert(DecodeUtf8ToWide(*descriptionAttribute));
    CollectPlaceholderAttributes(*settings.mutable_userdataplaceholders(), setter, names);
    return {names.begin(), names.end()};
}

// The server-wide settings stand in for the task's connection only when the
// task names no server, no credentials and no path at all.
void ApplyServerWideSettings(ConnectionSettings& connection,
                             const Brix::Common::Kernel::IServerConfigurationResource& configuration)
{
    // The credentials reference is for the check below only: when the task has no credentials it
    // refers to the shared default message, not to the one that mutable_usercredentials() creates
    // later.
    const auto serverWide = configuration.GetActiveDirectorySettings();
    const auto& credentials = connection.usercredentials();
    // One filled text is enough to keep the task's own connection. A task that names just a path,
    // for instance, is not completed with the server-wide host or login.
    if (!serverWide.enabled || !connection.server().empty() || !credentials.login().empty() ||
        !credentials.password().empty() || !connection.containerdistinguishedname().empty())
    {
        return;
    }
    Log()->info("Server-wide Active Directory settings are present and will be used for the connection.");
    connection.set_server(serverWide.host);
    // The login and password are scrambled into the form that a task's own credentials have,
    // because the run unscrambles whatever the connection holds without knowing its source.
    // Setting them also makes has_usercredentials() true, without which the run would skip them.
    connection.mutable_usercredentials()->set_login(
        Brix::Common::Library::XorScrambleString(serverWide.user, kRawSecret));
    connection.mutable_usercredentials()->set_password(
        Brix::Common::Library::XorScrambleString(serverWide.password, kRawSecret));
    connection.set_containerdistinguishedname(serverWide.rootContainer);
}

// Overwrites the query's plain password when the read is over.
class CPlainCredentialsWipe
{
public:
    // Holds a reference, so the query must outlive this object. The password may still be assigned
    // after construction, since the text is looked up only when the wipe happens.
    explicit CPlainCredentialsWipe(DirectoryQuery& query) : m_query(query) {}
    ~CPlainCredentialsWipe() { Now(); }
    CPlainCredentialsWipe(const CPlainCredentialsWipe&) = delete;
    CPlainCredentialsWipe& operator=(const CPlainCredentialsWipe&) = delete;

    // Overwrites the characters but keeps the length, so the password does not become empty
    // afterwards. A second call does no harm, which lets the destructor repeat an explicit one.
    void Now() { std::fill(m_query.password.begin(), m_query.password.end(), L'\0'); }

private:
    DirectoryQuery& m_query;
};

}  // namespace

// The description is passed as null when the settings do not have the field, so an unset
// description never adds a name to the request.
std::vector<std::wstring> CUsersModule::GetAllStaffUserAttributes(Settings& settings,
                                                                  const PlaceholderSetterPtr& setter)
{
    return AttributeList(
        settings.placeholderstaffname(),
        settings.has_placeholderstaffdescription() ? &settings.placeholderstaffdescription() : nullptr,
        settings, setter);
}

std::vector<std::wstring> CUsersModule::GetAllStaffUserGroupAttributes(Settings& settings,
                                                                       const PlaceholderSetterPtr& setter)
{
    return AttributeList(
        settings.placeholdergroupname(),
        settings.has_placeholdergroupdescription() ? &settings.placeholdergroupdescription() : nullptr,
        settings, setter);
}

// Prepares the attribute lists and the connection, reads the directory, prunes the tree and only
// then calls the store. Nothing is caught here: a failed read leaves before the store is touched,
// so a half-read tree is not mirrored, and any failure leaves before the Finished record is sent.
void CUsersModule::StaffUserGroupsThirdPartyResourceSynchronization(
    IAuditLog& auditLog, const Ptr<Msg::CUserGroupThirdPartyResourceSynchronization>& request)
{
    const auto& task = *request;
    // The attribute lists may add the empty user-data template to the
    // settings, so the run works on its own copy of them.
    Settings settings = task.GetConfiguration();
    // Used twice: first to collect the attribute names from the user-data template, later by the
    // tree to replace those names with each person's values.
    const auto userSetter = Brix::Common::Library::Staff::CTranslateTable::CreateUserDataInvocations();
    const auto groupSetter = CreateUserGroupPlaceholderSetter();
    const auto userAttributes = GetAllStaffUserAttributes(settings, userSetter);
    const auto groupAttributes = GetAllStaffUserGroupAttributes(settings, userSetter);

    // A copy, so the server-wide fallback does not alter the settings. Settings without a
    // connection block give an empty connection, which qualifies for that fallback.
    ConnectionSettings connection =
        settings.has_activedirectorysettings() ? settings.activedirectorysettings() : ConnectionSettings();
    ApplyServerWideSettings(connection, *m_serverConfiguration);

    // The credentials are plain text only in the query, for the directory
    // read, and wiped when the read is over, also when it fails.
    DirectoryQuery query;
    // Declared after the query, so it is destroyed before it and the reference is still valid when
    // an exception unwinds this function.
    CPlainCredentialsWipe wipe(query);
    if (connection.has_usercredentials())
    {
        // Unscrambling has to come first: the UTF-8 text exists only in the unscrambled bytes.
        // Without credentials both texts stay empty.
        query.login = DecodeUtf8ToWide(
            Brix::Common::Library::XorScrambleBytes(connection.usercredentials().login(), kRawSecret));
        query.password = DecodeUtf8ToWide(
            Brix::Common::Library::XorScrambleBytes(connection.usercredentials().password(), kRawSecret));
    }
    query.server = DecodeUtf8ToWide(connection.server());
    query.containerPath = DecodeUtf8ToWide(connection.containerdistinguishedname());
    query.userNameAttribute = DecodeUtf8ToWide(settings.placeholderstaffname());
    query.groupNameAttribute = DecodeUtf8ToWide(settings.placeholdergroupname());

    // The presence of the fallback block alone selects LDAP. Without it the LDAP fields of the
    // query keep their false and empty defaults.
    query.ldap = connection.has_ldapfallbacksettings();
    if (query.ldap)
    {
        const auto& fallback = connection.ldapfallbacksettings();
        query.useLdapV3 = fallback.useldapv3();
        query.useSimpleAuthentication = fallback.usesimpleauthentication();
        query.domainNameAttribute = DecodeUtf8ToWide(fallback.domaindistinguishednameattribute());
        query.hostNameAttribute = DecodeUtf8ToWide(fallback.serverhostnameattribute());
        query.nodesFilter = DecodeUtf8ToWide(fallback.nodesfilter());
        query.userFilter = DecodeUtf8ToWide(fallback.userfilter());
        Log()->info("Reading structure from LDAP at '{}' at path '{}'", connection.server(),
                    connection.containerdistinguishedname());
    }
    else
    {
        Log()->info("Reading structure from Active Directory at '{}' at path '{}'", connection.server(),
                    connection.containerdistinguishedname());
    }
    const auto source = GetProductInstanceId();
    SendMessage(MakeServerTaskTraceLog(source, task, query.ldap ? kReadingLdap : kReadingActiveDirectory, {},
                                       ServerTaskStatus::Running, kStatusSeverity));

    Log()->info("Using username '{}'", Utf32ToUtf8String(query.login));
    // Only whether a password is present is logged, never its text. This has to run before the
    // wipe, although the wipe would not change the answer.
    Log()->info(query.password.empty() ? "Using empty password" : "Using non empty password");

    // The tree keeps a reference to the settings, so the local copy must live as long as the tree.
    // The root is keyed by the same path the query searches, which is how the entries directly
    // below it find their parent.
    CDirectoryTree tree(connection.containerdistinguishedname(), settings, userSetter, groupSetter);
    ReadDirectory(query, userAttributes, groupAttributes, tree);
    // Wiped here rather than at the end of the function, so the plain password is not kept through
    // pruning and the database work.
    wipe.Now();

    Log()->info("Pruning groups without users");
    // Has to follow the complete read, because a group counts as empty until its users have been
    // added.
    tree.Prune();

    Log()->info("Synchronizing structure with database at user group with uuid {}",
                settings.staffgroupuuid().uuid());
    SendMessage(
        MakeServerTaskTraceLog(source, task, kSynchronizing, {}, ServerTaskStatus::Running, kStatusSeverity));
    Brix::Common::Database::IUserGroupsManagementMapper::CreatedUsers created;
    // The root group is not among the items: its children go directly below the user group named
    // by the settings.
    const Brix::Common::Database::IUserGroupsManagementMapper::SynchronizationItems items = tree.TopLevel();
    // The three handling modes are passed on as their enum numbers; this run does not interpret
    // them.
    m_mapper->SynchronizeUserGroups(&auditLog, ActingUser(), items, settings.staffgroupuuid().uuid(),
                                    static_cast<std::int32_t>(settings.staffcollisionhandling()),
                                    static_cast<std::int32_t>(settings.staffextinctionhandling()),
                                    static_cast<std::int32_t>(settings.staffgroupextinctionhandling()),
                                    created);

    Log()->info("Synchronization finished successfully");
    // Reached only when the store call has returned without throwing.
    SendMessage(
        MakeServerTaskTraceLog(source, task, kFinished, {}, ServerTaskStatus::Finished, kStatusSeverity));
}

}  // namespace Brix::Users::Server
