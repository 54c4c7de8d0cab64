/*
 * Brings up the security kernel with the users module on top of a seeded database, lets a test act
 * as a chosen user, and builds the message that starts a directory synchronisation. The
 * constructor only fills the kernel's seed and response list, so changes to either belong between
 * construction and Start, which adds the computers' rows and then creates the module. Messages go
 * out through the kernel in the context of the named user. Log records collect in the kernel's
 * asker, and the two log readers pick theirs from there by symbol.
 */
#include "security/users/testing/UsersKernel.h"

#include <boost/uuid/string_generator.hpp>

#include "DataDefinition/Task/Server/staffthirdpartyresourcesynchronization_proto.pb.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/security/SecurityManagementMapper.h"
#include "database/testing/Statements.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/module/AuditLog.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "messages/catalogue/Users.h"
#include "messages/logs/EventLogReceived.h"
#include "security/users/UsersModule.h"

namespace Brix::Testing
{

namespace
{

namespace Msg = Brix::Common::Message;
using LogPtr = std::shared_ptr<Msg::Logs::CEventLogReceived>;

constexpr int kComputerObjectType = 11;

// The symbol every server-task status record carries: its status.
constexpr std::int32_t kTaskStatusSymbol = 886;

CAccessSeed::Uuid U(const std::string& text)
{
    // Text that is not a well-formed UUID throws here, so a malformed constant stops the setup
    // instead of seeding another identifier.
    return boost::uuids::string_generator()(text);
}

// The administrator's permission set (31) also covers the staff tree; the
// reader's (32) reads the staff tree and the computers.
void AddUsersSeed(CAccessSeed& seed)
{
    const auto staff = U(CUsersKernel::kStaffRoot);
    // The first of the three flags grants reading: the reader's rows below set it alone, while
    // this row sets all three.
    seed.permissionSetRows.push_back({31, staff, true, true, true});
    AddReaderSeed(seed, CUsersKernel::kReader);
    seed.permissionSetRows.push_back({32, staff, true, false, false});
    seed.permissionSetRows.push_back({32, U(CSecurityKernel::AccessType(0)), true, false, false});
    AddRootComputersSeed(seed, {CUsersKernel::kComputer1, CUsersKernel::kComputer2});
}

// The constructor hands this list to the kernel, so a new request that has a response needs its
// type added here. Inside the function U names the message namespace and hides the UUID helper of
// the same name.
std::vector<Brix::Common::Kernel::MessageType> UsersResponses()
{
    namespace U = Msg::Users;
    return {U::CCreateUsersResponse::GetClassType(),
            U::CModifyUserResponse::GetClassType(),
            U::CMoveUserResponse::GetClassType(),
            U::CRemoveUserResponse::GetClassType(),
            U::CGetUserResponse::GetClassType(),
            U::CCreateUserGroupResponse::GetClassType(),
            U::CModifyUserGroupResponse::GetClassType(),
            U::CMoveUserGroupResponse::GetClassType(),
            U::CRemoveUserGroupResponse::GetClassType(),
            U::CGetUserGroupResponse::GetClassType(),
            U::CAddUsersToComputerResponse::GetClassType(),
            U::CRemoveUsersFromComputerResponse::GetClassType(),
            U::CAddComputersToUserResponse::GetClassType(),
            U::CRemoveComputersFromUserResponse::GetClassType(),
            U::CGetPlaceholdersResponse::GetClassType()};
}

std::vector<LogPtr> Logs(CSecurityKernel& kernel, std::int32_t symbol)
{
    // Goes through everything received so far on each call and keeps the order of arrival. A
    // record that carries both symbols would appear in both the audit and the status list.
    std::vector<LogPtr> logs;
    for (const auto& message : kernel.asker->Received(Msg::Logs::CEventLogReceived::GetClassType()))
    {
        auto log = std::dynamic_pointer_cast<Msg::Logs::CEventLogReceived>(message);
        // A message that is not an event log record leaves a null pointer after the cast and is
        // passed over.
        if (log && log->GetSymbolContainer()->Contains(symbol))
            logs.push_back(std::move(log));
    }
    return logs;
}

}  // namespace

const std::string& CUsersKernel::ProductInstanceId()
{
    // Read from the install configuration on the first call and kept until the program ends, so
    // the returned reference stays valid.
    static const std::string id = CTestInstallConfiguration("/tmp/").GetProductInstanceID();
    return id;
}

CUsersKernel::CUsersKernel()
{
    // Has to be set before Start, since it keeps the security kernel from starting its own module.
    kernel.startModule = false;
    AddUsersSeed(kernel.seed);
    for (const auto type : UsersResponses())
        kernel.responses.push_back(type);
}

CUsersKernel::~CUsersKernel()
{
    // Runs before the members are destroyed, so the module is stopped while the kernel it uses
    // still exists.
    StopAndRelease(module);
}

void CUsersKernel::Start()
{
    // The kernel comes first because the statements below need its database and connection string.
    // The rows are written before the access lists are built from the stored objects, and the
    // module starts last, when both are in place.
    kernel.Start();
    // Computers are static objects with an identifier and a version.
    std::vector<std::string> statements;
    // The row identifiers count up from 101: kComputer1 gets 101 and kComputer2 gets 102.
    int id = 101;
    for (const char* computer : {kComputer1, kComputer2})
        AddStaticObjectRows(statements, computer, id++, kComputerObjectType, 1);
    ExecuteStatements(kernel.ConnectionString(), statements);

    // The security module builds the objects' access lists when it starts;
    // the users module's store checks every right against them.
    std::dynamic_pointer_cast<Brix::Common::Database::ISecurityManagementMapper>(
        kernel.DatabaseResource()->GetMapper(Brix::Common::Database::ISecurityManagementMapper::kMapperType))
        ->InitializeAcl();

    module = std::make_shared<Brix::Users::Server::CUsersModule>();
    // Initialize fetches the store from the collection and subscribes the handlers, and throws if
    // the mapper is not available, so it has to precede Start.
    module->Initialize(kernel.collection);
    module->Start();
}

void CUsersKernel::Post(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message,
                        const std::string& user)
{
    // Returns without a response, unlike Ask. It suits messages such as the synchronisation task,
    // whose outcome is seen in the status records.
    kernel.Post(message, kernel.ContextOf(user));
}

std::vector<LogPtr> CUsersKernel::AuditEntries()
{
    return Logs(kernel, Brix::Common::Module::AuditSymbols::Domain);
}

std::vector<LogPtr> CUsersKernel::StatusRecords()
{
    return Logs(kernel, kTaskStatusSymbol);
}

}  // namespace Brix::Testing

namespace Brix::Testing
{

std::shared_ptr<Brix::Common::Message::Users::CUserGroupThirdPartyResourceSynchronization>
LdapSynchronizationTask(const std::string& server, const std::string& container, const std::string& login,
                        const std::string& password, const std::string& target, std::int32_t collision,
                        std::int32_t userExtinction, std::int32_t groupExtinction)
{
    using Settings = Brix::Common::DataDefinition::Task::Server::StaffThirdPartyResourceSynchronization;
    auto task = std::make_shared<Brix::Common::Message::Users::CUserGroupThirdPartyResourceSynchronization>();
    const auto uuid = [](const char* text)
    {
        Brix::Common::DataDefinition::Common::Uuid value;
        value.set_uuid(text);
        return value;
    };
    // The three identifiers are fixed, so two tasks built here cannot be told apart by them.
    task->SetTaskUuid(uuid("00000000-0000-0000-0a0d-000000000001"));
    task->SetTriggerUuid(uuid("00000000-0000-0000-0a0d-000000000002"));
    task->SetExecutionUuid(uuid("00000000-0000-0000-0a0d-000000000003"));
    auto& settings = task->GetConfiguration();
    settings.mutable_staffgroupuuid()->set_uuid(target);
    settings.set_placeholdergroupname("ou");
    settings.set_placeholdergroupdescription("description");
    settings.set_placeholderstaffname("cn");
    settings.set_placeholderstaffdescription("title");
    // The mutable accessor alone marks the message as present without setting a field, so the task
    // has group placeholders that name no attribute.
    settings.mutable_usergroupplaceholders();
    settings.mutable_userdataplaceholders()->set_sid("uid");
    settings.mutable_userdataplaceholders()->set_phonenumber("telephoneNumber");
    // The handling arrives as a plain number and is cast unchecked, so the caller must pass a
    // value of the enumeration. The same holds for the two extinction settings, which are chosen
    // separately for users and groups.
    settings.set_staffcollisionhandling(
        static_cast<Brix::Common::DataDefinition::Users::CollisionHandling>(collision));
    settings.set_staffextinctionhandling(static_cast<Settings::ExtinctionHandling>(userExtinction));
    settings.set_staffgroupextinctionhandling(static_cast<Settings::ExtinctionHandling>(groupExtinction));
    auto& connection = *settings.mutable_activedirectorysettings();
    connection.set_server(server);
    connection.set_containerdistinguishedname(container);
    // Login and password are stored scrambled while server and container stay plain; callers pass
    // all four as plain text.
    connection.mutable_usercredentials()->set_login(Brix::Common::Library::XorScrambleString(login, false));
    connection.mutable_usercredentials()->set_password(
        Brix::Common::Library::XorScrambleString(password, false));
    auto& ldap = *connection.mutable_ldapfallbacksettings();
    ldap.set_useldapv3(true);
    ldap.set_usesimpleauthentication(true);
    // The two filters decide which entries become users and which become groups. An entry of
    // neither class, such as a groupOfNames, is not selected by them.
    ldap.set_userfilter("(objectClass=inetOrgPerson)");
    ldap.set_nodesfilter("(objectClass=organizationalUnit)");
    return task;
}

}  // namespace Brix::Testing
