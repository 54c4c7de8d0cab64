// The module as a whole: the placeholders description, the ignored cloud
// message and the status records of a directory synchronisation that fails.
#include <nlohmann/json.hpp>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "DataDefinition/Task/Server/staffthirdpartyresourcesynchronization_proto.pb.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/LocalizedCode.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/logs/EventLogReceived.h"
#include "security/users/UsersModule.h"
#include "security/users/tests/UsersTestSupport.h"

namespace Brix::Testing
{
namespace
{

constexpr const char* kAdmin = CSecurityKernel::kAdministrator;
// Keys into the symbol container of a status record. Each has its own kind of value and getter:
// the status is read with GetInt64, the progress with GetResourceId and the task with GetUuid.
constexpr std::int32_t kStatusSymbol = 886;
constexpr std::int32_t kProgressSymbol = 885;
constexpr std::int32_t kTaskSymbol = 882;

TEST_F(UsersModuleTest, PlaceholdersAreDescribedAsJsonWithoutAuditEntries)
{
    const auto response = kernel.Ask<UsersMsg::CGetPlaceholdersResponse>(
        std::make_shared<UsersMsg::CGetPlaceholdersRequest>(), kAdmin);
    // The response carries the whole description as one JSON text. Text that is not valid JSON
    // makes parse throw, which fails the test.
    const auto description = nlohmann::json::parse(response->GetPlaceholders());
    ASSERT_TRUE(description.is_object());
    // The object is const, and operator[] on a const json requires the key to exist, so its
    // presence is asserted before the fields are read.
    ASSERT_TRUE(description.contains("${phone}"));
    EXPECT_EQ(description["${phone}"]["type"], "string");
    EXPECT_EQ(description["${phone}"]["usage"], "phone");
    // A change afterwards is the first audit entry: the read left none.
    CreateGroup("Sales");
    EXPECT_EQ(Audit(1).size(), 1u);
}

TEST_F(UsersModuleTest, TheCloudSyncTriggerIsTakenAndIgnored)
{
    // The trigger is posted and not asked, so there is no response to wait for.
    kernel.Post(std::make_shared<UsersMsg::CTriggerCloudUsersSync>(), kAdmin);
    // The queue is served in order: once the next request is answered, the
    // trigger has been handled, and it left no entry of its own.
    CreateGroup("Sales");
    const auto entries = Audit(1);
    ASSERT_EQ(entries.size(), 1u);
    // The one entry is a creation, so it belongs to the group and not to the trigger.
    EXPECT_EQ(entries[0].action, AuditLabel::kCreate);
}

// Builds a synchronisation task into the staff root that reads through the LDAP settings. The
// callers change it before posting: one adds credentials, the other takes the connection out
// again.
std::shared_ptr<UsersMsg::CUserGroupThirdPartyResourceSynchronization> SynchronizationTask(
    const std::string& server)
{
    auto task = std::make_shared<UsersMsg::CUserGroupThirdPartyResourceSynchronization>();
    // The three uuids differ so that a mix-up would show: the failed run below expects the first
    // of them, the task's, in its status record.
    task->SetTaskUuid(UuidOf("00000000-0000-0000-0a0d-000000000001"));
    task->SetTriggerUuid(UuidOf("00000000-0000-0000-0a0d-000000000002"));
    task->SetExecutionUuid(UuidOf("00000000-0000-0000-0a0d-000000000003"));
    auto& settings = task->GetConfiguration();
    settings.mutable_staffgroupuuid()->set_uuid(CUsersKernel::kStaffRoot);
    settings.set_placeholdergroupname("ou");
    settings.set_placeholderstaffname("cn");
    // Calling the mutable accessors is enough to make these two sub-messages present, though
    // empty, in the protobuf message.
    settings.mutable_usergroupplaceholders();
    settings.mutable_userdataplaceholders();
    auto& connection = *settings.mutable_activedirectorysettings();
    connection.set_server(server);
    connection.set_containerdistinguishedname("dc=example,dc=test");
    auto& ldap = *connection.mutable_ldapfallbacksettings();
    ldap.set_useldapv3(true);
    ldap.set_usesimpleauthentication(true);
    ldap.set_userfilter("(objectClass=person)");
    ldap.set_nodesfilter("(objectClass=organizationalUnit)");
    return task;
}

// The run gets as far as announcing that it reads the directory and then fails. The run is posted,
// so its outcome is seen only in the status records and in the log.
TEST_F(UsersModuleTest, AFailedSynchronizationLeavesItsRunningRecordAndNoFinishedOne)
{
    CLogCapture log;
    // The loopback address keeps the connection attempt on this machine.
    auto task = SynchronizationTask("127.0.0.1:1");
    auto& credentials =
        *task->GetConfiguration().mutable_activedirectorysettings()->mutable_usercredentials();
    // Login and password both travel scrambled in the task. The log is expected to show the login
    // in plain text, so the module has to unscramble it.
    credentials.set_login(Brix::Common::Library::XorScrambleString("cn=reader,dc=example,dc=test", false));
    credentials.set_password(Brix::Common::Library::XorScrambleString("Secret-Pass-1", false));
    kernel.Post(task, kAdmin);
    ASSERT_TRUE(WaitUntil([&] { return !kernel.StatusRecords().empty(); }));
    // A request after the run is answered only once the run has ended.
    CreateGroup("After");
    const auto records = kernel.StatusRecords();
    // A successful run would add further records up to one with status 30. Here the single record
    // with status 20 must remain the last word.
    ASSERT_EQ(records.size(), 1u);
    const auto& symbols = *records[0]->GetSymbolContainer();
    EXPECT_EQ(symbols.GetInt64(kStatusSymbol), 20);
    EXPECT_EQ(symbols.GetResourceId(kProgressSymbol), 0x100000052);
    EXPECT_EQ(symbols.GetUuid(kTaskSymbol).uuid(), "00000000-0000-0000-0a0d-000000000001");

    // The login in plain text, the password only as being there.
    EXPECT_TRUE(log.Contains("Reading structure from LDAP at '127.0.0.1:1' at path 'dc=example,dc=test'"));
    EXPECT_TRUE(log.Contains("Using username 'cn=reader,dc=example,dc=test'"));
    EXPECT_TRUE(log.Contains("Using non empty password"));
    EXPECT_FALSE(log.Contains("Secret-Pass-1"));
    EXPECT_FALSE(log.Contains("Synchronization finished successfully"));
}

}  // namespace
}  // namespace Brix::Testing

namespace Brix::Testing
{
namespace
{

// One row of the table: what the task itself says about the connection, and the log lines that
// must follow from it.
struct ServerWideCase
{
    const char* name;
    // The container path the task names; empty: the task has no connection
    // settings at all.
    const char* taskPath;
    // Each line has to occur somewhere in the log; their order is not checked.
    std::vector<std::string> lines;
};

void PrintTo(const ServerWideCase& serverWide, std::ostream* out)
{
    *out << serverWide.name;
}

class ServerWideSettingsTest : public UsersModuleTest, public testing::WithParamInterface<ServerWideCase>
{
};

// Both rows run with the same server-wide settings in place, so the difference in the log comes
// from the task alone. What decides is whether the task has connection settings, not whether they
// are complete.
TEST_P(ServerWideSettingsTest, StandInOnlyForATaskThatNamesNoConnection)
{
    // The current settings are read, changed in the directory part and saved as a whole, so the
    // remaining settings keep their values.
    auto settings = kernel.kernel.serverConfiguration->GetServerSettings();
    auto& directory = *settings.mutable_active_directory();
    directory.set_enabled(true);
    directory.set_host("dir.example.invalid");
    directory.mutable_credentials()->set_username("svc");
    // Only the password is scrambled here. The user name is stored in plain text, unlike the login
    // in a task's credentials.
    directory.mutable_credentials()->set_password(
        Brix::Common::Library::XorScrambleString("Svc-Pass-9", false));
    directory.set_root_container("dc=corp,dc=invalid");
    ASSERT_TRUE(kernel.kernel.serverConfiguration->SaveServerSettings(settings));

    CLogCapture log;
    auto task = SynchronizationTask("");
    // Clearing removes the whole sub-message, including the server and the LDAP settings filled in
    // by SynchronizationTask. For a row with a path, the mutable accessor then creates a new one
    // that holds nothing but that path.
    task->GetConfiguration().clear_activedirectorysettings();
    // The first character is read directly, so a row must give a string and never a null pointer.
    if (*GetParam().taskPath != '\0')
        task->GetConfiguration().mutable_activedirectorysettings()->set_containerdistinguishedname(
            GetParam().taskPath);
    kernel.Post(task, kAdmin);
    // A request after the run is answered once the run has ended; it fails
    // without a domain to read.
    CreateGroup("After");
    for (const auto& line : GetParam().lines)
        EXPECT_TRUE(log.Contains(line)) << line;
    EXPECT_FALSE(log.Contains("Svc-Pass-9"));
    EXPECT_FALSE(log.Contains("Synchronization finished successfully"));
    const auto records = kernel.StatusRecords();
    ASSERT_EQ(records.size(), 1u);
    // The run stops after this one record. Its progress value differs from the 0x100000052 of the
    // LDAP runs, as this task no longer has LDAP settings.
    EXPECT_EQ(records[0]->GetSymbolContainer()->GetResourceId(kProgressSymbol), 0x100000050);
}

// In the first row host, path and user all come from the server-wide settings. In the second the
// path comes from the task, and host and user stay empty instead of being filled up from the
// server-wide ones.
const ServerWideCase kServerWideCases[] = {
    {"TaskWithoutConnection",
     "",
     {"Server-wide Active Directory settings are present and will be used for the connection.",
      "Reading structure from Active Directory at 'dir.example.invalid' at path 'dc=corp,dc=invalid'",
      "Using username 'svc'", "Using non empty password"}},
    {"TaskWithOnlyAPath",
     "ou=Staff,dc=example,dc=test",
     {"Reading structure from Active Directory at '' at path 'ou=Staff,dc=example,dc=test'",
      "Using username ''", "Using empty password"}},
};

// The row name ends the test name, for example
// Cases/ServerWideSettingsTest.StandInOnlyForATaskThatNamesNoConnection/TaskWithOnlyAPath, so it
// must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, ServerWideSettingsTest, testing::ValuesIn(kServerWideCases),
                         [](const testing::TestParamInfo<ServerWideCase>& info) { return info.param.name; });

}  // namespace
}  // namespace Brix::Testing

namespace Brix::Testing
{
namespace
{

// Stored settings as modules see them, without the server's configuration
// interface.
class CPlainConfiguration : public Brix::Common::Kernel::IConfigurationResource
{
public:
    // Claims the type of the server configuration, so a lookup by type finds this object and only
    // the cast to the expected class can fail.
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::ServerConfiguration;
    }
};

TEST_F(UsersModuleTest, InitializationRefusesAConfigurationThatIsNoServerConfiguration)
{
    using Brix::Common::Kernel::ResourceType;
    // The other resources are the real ones of the running kernel. The configuration is thus the
    // only thing Initialize can object to.
    auto collection = std::make_shared<Brix::Common::Library::Service::CResourceCollection>();
    for (const auto type : {ResourceType::Bus, ResourceType::IdGenerator, ResourceType::InstallConfiguration,
                            ResourceType::Database})
        collection->AddResource(kernel.kernel.collection->GetResource(type), false);
    collection->AddResource(std::make_shared<CPlainConfiguration>(), false);
    auto module = std::make_shared<Brix::Users::Server::CUsersModule>();
    // The whole text is compared, so a different number for the resource type would show up here
    // too.
    EXPECT_EQ(FailureText([&] { module->Initialize(collection); }),
              "Bad cast in CResourceCollection to Resource of ResourceType: 10");
}

TEST_F(UsersModuleTest, TheModuleIsSubscribedToItsSeventeenTypesAndNoOther)
{
    namespace U = UsersMsg;
    // The bus is asked with an instance of each type. The messages stay empty because they are
    // never sent. A type the module stops handling has to leave this list as well.
    const std::vector<std::shared_ptr<Brix::Common::Kernel::IMessage>> bound{
        std::make_shared<U::CCreateUsersRequest>(),
        std::make_shared<U::CModifyUserRequest>(),
        std::make_shared<U::CMoveUserRequest>(),
        std::make_shared<U::CRemoveUserRequest>(),
        std::make_shared<U::CGetUserRequest>(),
        std::make_shared<U::CCreateUserGroupRequest>(),
        std::make_shared<U::CModifyUserGroupRequest>(),
        std::make_shared<U::CMoveUserGroupRequest>(),
        std::make_shared<U::CRemoveUserGroupRequest>(),
        std::make_shared<U::CGetUserGroupRequest>(),
        std::make_shared<U::CAddUsersToComputerRequest>(),
        std::make_shared<U::CRemoveUsersFromComputerRequest>(),
        std::make_shared<U::CAddComputersToUserRequest>(),
        std::make_shared<U::CRemoveComputersFromUserRequest>(),
        std::make_shared<U::CGetPlaceholdersRequest>(),
        std::make_shared<U::CUserGroupThirdPartyResourceSynchronization>(),
        std::make_shared<U::CTriggerCloudUsersSync>()};
    for (const auto& message : bound)
        EXPECT_TRUE(kernel.kernel.bus->IsSubscribed(message)) << message->GetTypeName();
    // A message of the same namespace that the module must not be bound to; it shows that
    // IsSubscribed does not simply agree to everything.
    EXPECT_FALSE(kernel.kernel.bus->IsSubscribed(std::make_shared<U::CStaffUserHierarchyProcessed>()));
}

}  // namespace
}  // namespace Brix::Testing
