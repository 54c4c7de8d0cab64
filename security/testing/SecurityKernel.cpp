/*
 * Runs the server's security module in a test against a scratch database. The constructor prepares
 * the database, the seed and the resource collection but starts nothing. Start then writes the
 * seed and brings up the database module, the scheduler, an asking module and, if wanted, the
 * security module, which find each other through the shared collection. Changes to the seed take
 * effect only if made before Start. Requests go out through Post in the name of a user, and the
 * destructor stops whatever was started.
 */
#include "security/testing/SecurityKernel.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "automation/scheduler/SchedulerModule.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/module/DatabaseModule.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/ConnectionPool.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"
#include "kernel/Bus.h"
#include "kernel/IdGenerator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/confeng/CEModuleManager.h"
#include "kernel/confeng/ConfigEngineModuleResource.h"
#include "kernel/interfaces/StartupConfiguration.h"
#include "kernel/modhost/ModuleManager.h"
#include "kernel/modhost/NativeModule.h"
#include "kernel/modhost/standin/StandInConfigEngine.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/ReceivedMessages.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "messages/catalogue/Security.h"
#include "messages/logs/EventLogReceived.h"
#include "messages/logs/StatusLogReceived.h"
#include "security/ServerSecurityModule.h"
#include "security/testing/ServerCertificateSetting.h"

namespace Brix::Testing
{

namespace
{

namespace Msg = Brix::Common::Message;
using Brix::Common::Kernel::MessageType;
using Brix::Common::Kernel::ResourceType;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

// Every access type of the object catalogue.
constexpr int kAccessTypeNumbers[] = {0,  1,  2,  3,  8,  9,  10, 11, 12, 14, 17, 18, 19, 20, 21, 22,
                                      31, 32, 34, 35, 38, 39, 40, 41, 43, 44, 45, 46, 47, 48, 50};

// Tells the modules which database to open: the scratch database of this kernel, in place of a
// configured one.
class CStartupConfiguration : public Brix::Common::Kernel::IStartupConfigurationResource
{
public:
    explicit CStartupConfiguration(std::string connectionString)
        : m_connectionString(std::move(connectionString))
    {
    }
    Brix::Common::Kernel::DatabaseType GetDatabaseType() const override
    {
        // Start installs the MySQL hierarchy loaders, so the two choices have to change together.
        return Brix::Common::Kernel::DatabaseType::MySqlOdbc;
    }
    std::string GetDatabaseConnectionString() const override { return m_connectionString; }
    ResourceType GetResourceType() const override { return ResourceType::StartupConfiguration; }

private:
    std::string m_connectionString;
};

std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource> ConfigEngine()
{
    namespace ModuleHost = Brix::Kernel::ModuleHost;
    auto manager = std::make_shared<ModuleHost::CModuleManager>();
    manager->SetModule(ModuleHost::kModuleConfigEngine,
                       ModuleHost::MakeModuleHandle(&ModuleHost::StandIn::ConfigEngineEntry));
    return std::make_shared<Brix::Kernel::Common::CConfigEngineModuleResource>(
        std::make_shared<Brix::Kernel::Common::CCEModuleManager>(manager), "Server", nullptr);
}

CAccessSeed::Uuid U(const std::string& text)
{
    return Brix::Database::Common::DAL::OdbcOtl::ParseUuid(text);
}

// The smallest set of rows that gives one user full access. User 11 is a member of group 21, group
// 21 is assigned permission set 31, and set 31 has a row for each access type. Rows name an object
// by both its number and its UUID, so a change to one of them must be made wherever the object
// appears.
CAccessSeed AdministratorSeed()
{
    const auto group = U("00000000-0000-0000-0057-000000000021");
    const auto set = U("00000000-0000-0000-7009-000000000002");
    CAccessSeed seed;
    seed.staticGroups = {{1, U(CSecurityKernel::kRootGroup), {}, 0, "All"}};
    seed.users = {{11, U(CSecurityKernel::kAdministrator), "Administrator", {}}};
    seed.securityGroups = {{21, group, "Administrators"}};
    seed.memberships = {{21, group, 11, U(CSecurityKernel::kAdministrator)}};
    seed.permissionSets = {{31, set, "Administrator"}};
    // The row for the root group has its three flags off, while the rows added in the loop have
    // all three on.
    seed.permissionSetRows = {{31, U(CSecurityKernel::kRootGroup), false, false, false}};
    for (const int number : kAccessTypeNumbers)
    {
        seed.permissionSetRows.push_back({31, U(CSecurityKernel::AccessType(number)), true, true, true});
    }
    seed.assignments = {{31, set, 21, group}};
    // The third value is the object type: 20 for a user, 21 for a security group, 23 for a
    // permission set. WriteSeed and AddReaderSeed use the same numbers.
    seed.placements = {{11, U(CSecurityKernel::kAdministrator), 20, 1, 1, U(CSecurityKernel::kRootGroup)},
                       {21, group, 21, 1, 1, U(CSecurityKernel::kRootGroup)},
                       {31, set, 23, -1, 1, U(CSecurityKernel::kRootGroup)}};
    return seed;
}

// The asking module subscribes to exactly these types. A new response that a test wants to receive
// through it must be added here.
std::vector<MessageType> ModuleResponses()
{
    namespace S = Msg::Security;
    return {S::CAddCertificationAuthorityResponse::GetClassType(),
            S::CCreateCertificationAuthorityResponse::GetClassType(),
            S::CCreatePeerCertificateAndPrivateKeyResponse::GetClassType(),
            S::CExportPeerCertificateAndPrivateKeyResponse::GetClassType(),
            S::CGetCertificateIssuerResponse::GetClassType(),
            S::CModifyCertificateDescriptionResponse::GetClassType(),
            S::CRemoveCertificationAuthorityResponse::GetClassType(),
            S::CRevokePeerCertificateResponse::GetClassType(), S::CVerifyUserResponse::GetClassType(),
            S::CVerifyHttpsCertificateResponse::GetClassType(), S::CCreateUserContextResponse::GetClassType(),
            S::CGetUserStateResponse::GetClassType(), S::CSetUserStateResponse::GetClassType(),
            // Security groups, native users, permission sets
            S::CListSecurityGroupsResponse::GetClassType(),
            S::CCreateMappedDomainSecurityGroupResponse::GetClassType(),
            S::CModifyMappedDomainSecurityGroupResponse::GetClassType(),
            S::CRemoveMappedDomainSecurityGroupResponse::GetClassType(),
            S::CCreateNativeUserResponse::GetClassType(), S::CModifyNativeUserResponse::GetClassType(),
            S::CRemoveNativeUserResponse::GetClassType(),
            S::CChangeNativeUserPasswordResponse::GetClassType(), S::CModifyHomeGroupResponse::GetClassType(),
            S::CCreateCompetenceResponse::GetClassType(), S::CModifyCompetenceResponse::GetClassType(),
            S::CRemoveCompetenceResponse::GetClassType(), S::CGrantCompetencesToUserResponse::GetClassType(),
            S::CRevokeCompetencesFromUserResponse::GetClassType(),
            S::CModifyObjectPlacementResponse::GetClassType()};
}

}  // namespace

std::string CSecurityKernel::AccessType(int number)
{
    char text[40];
    // The number is written in decimal and padded to twelve digits: 8 gives
    // 00000000-0000-0000-7004-000000000008, and 10 ends in 10, not in 0a. The text takes 36
    // characters and a terminator, which fits the buffer.
    std::snprintf(text, sizeof text, "00000000-0000-0000-7004-%012d", number);
    return text;
}

// Keeps the watched messages apart from the responses, so a test can look at what was broadcast
// without disturbing the handling of replies.
class CSecurityAskingModule::CInbox : public Brix::Common::Module::IMessageProcessor
{
public:
    void ProcessMessage(const MessagePtr& message) override { received.Keep(message); }
    CReceivedMessages received;
};

CSecurityAskingModule::CSecurityAskingModule(std::vector<MessageType> responses,
                                             std::vector<MessageType> watched)
    : m_responses(std::move(responses)), m_watched(std::move(watched)), m_inbox(std::make_shared<CInbox>())
{
}

CSecurityAskingModule::~CSecurityAskingModule()
{
    // Stops here, while the inbox and the type lists still exist; in the base class destructor
    // these members would already be gone. The kernel's destructor also stops its asker, so Stop
    // can run twice on one object.
    Stop(true);
}

std::vector<MessagePtr> CSecurityAskingModule::Received(MessageType type)
{
    // Finds watched types only. Responses are subscribed without the inbox and do not arrive in
    // it.
    return m_inbox->received.Of(type);
}

void CSecurityAskingModule::ClearReceived()
{
    m_inbox->received.Clear();
}

void CSecurityAskingModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&)
{
    // Without watched types there is nothing to route to the inbox, and just the responses are
    // subscribed.
    if (!m_watched.empty())
    {
        SubscribeWithProcessor(m_watched, m_inbox);
    }
    SubscribeMessages(m_responses);
}

CSecurityKernel::CSecurityKernel(const std::string& installRoot, std::int32_t productType)
    : seed(AdministratorSeed()),
      responses(ModuleResponses()),
      watched({Msg::Logs::CEventLogReceived::GetClassType(),
               Msg::Security::CUserContextsChangeResponse::GetClassType(),
               Msg::Logs::CStatusLogReceived::GetClassType()}),
      collection(std::make_shared<Brix::Common::Library::Service::CResourceCollection>()),
      bus(std::make_shared<Brix::Kernel::Common::CBus>()),
      m_database(std::make_unique<CScratchDatabase>("security"))
{
    // The scratch database gets its installed content first, because WriteSeed later inserts into
    // tables that must already exist.
    InstallFromTemplate(m_database->ConnectionString());
    // One object serves both the server configuration and the collection, so both see the same
    // install root and product type.
    const auto installConfiguration = std::make_shared<CTestInstallConfiguration>(installRoot, productType);
    serverConfiguration =
        std::make_shared<Brix::Kernel::CServerConfigurationResourceImpl>(installConfiguration);
    // The modules receive this collection in Initialize, so whatever they look up has to be in it
    // before Start. The database resource is not among these entries.
    collection->AddResource(bus, false);
    collection->AddResource(std::make_shared<Brix::Kernel::Common::CIdGenerator>(), false);
    collection->AddResource(installConfiguration, false);
    collection->AddResource(serverConfiguration, false);
    collection->AddResource(std::make_shared<CStartupConfiguration>(m_database->ConnectionString()), false);
    collection->AddResource(ConfigEngine(), false);
}

// Stops in an order that keeps dependencies alive: the asker first, so no new requests arrive,
// then the security module, then the scheduler, and the database last. The pointers are tested
// because Start may not have been called, or may have thrown halfway.
CSecurityKernel::~CSecurityKernel()
{
    if (asker)
    {
        asker->Stop(true);
    }
    StopSecurityModule();
    if (scheduler)
    {
        scheduler->PrepareStop();
        scheduler->Stop(true);
    }
    if (database)
    {
        database->PrepareStop();
        database->Stop(true);
    }
}

void CSecurityKernel::WriteSeed()
{
    otl_connect connection;
    connection.rlogon(m_database->ConnectionString().c_str(), 0);
    CAccessSeed::WriteFirstStartRows(connection);
    // Console users and permission sets are static objects with an
    // identifier and a version.
    const auto writeStaticObject = [&](std::int32_t id, const CAccessSeed::Uuid& object, int type)
    {
        // The literal goes into the statements as it stands, so UuidLiteral has to deliver it in
        // SQL form.
        const std::string uuid = UuidLiteral(object);
        // Each object needs two rows: one ties its number to its UUID, the other records version 1
        // of it, with its type, under transaction 1.
        connection.direct_exec(("INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (" +
                                std::to_string(id) + ", " + uuid + ")")
                                   .c_str());
        connection.direct_exec(("INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, "
                                "object_version, object_type) "
                                "VALUES (" +
                                uuid + ", 1, 1, " + std::to_string(type) + ")")
                                   .c_str());
    };
    // Runs over the seed as it is now, so users and permission sets added by a test get their rows
    // as well.
    for (const auto& user : seed.users)
        writeStaticObject(user.id, user.uuid, 20);
    for (const auto& set : seed.permissionSets)
        writeStaticObject(set.id, set.uuid, 23);
    seed.Write(connection);
    // The installer gives every new installation its server certificate.
    EnsureServerCertificate(connection);
    connection.logoff();
}

// Each step relies on the ones before it. The database module must run before anything reads
// through it, and the asker must be subscribed before the security module starts, or messages sent
// during that start would be missed.
void CSecurityKernel::Start()
{
    // Written over a separate connection before the database module exists, so the module meets
    // the complete seed on its first read.
    WriteSeed();
    database = std::make_shared<Brix::Database::Database::CDatabaseModule>();
    database->Initialize(collection);
    database->Start();
    // The constructor adds no database resource, so this lookup has to wait until the database
    // module is up.
    serverConfiguration->AttachDatabase(collection->GetResource(ResourceType::Database));

    // The group tree is read by the test's loaders; the store keeps loading
    // the users itself.
    auto& mapper = dynamic_cast<Brix::Database::Common::DAL::OdbcOtl::Server::CSecurityManagementMapper&>(
        *DatabaseResource()->GetMapper(Brix::Common::Database::ISecurityManagementMapper::kMapperType));
    auto& groups = mapper.GetAccessHierarchy();
    // A copy, not a reference: InstallLoaders gets the whole hierarchy to fill, and the original
    // loader is put back afterwards.
    const auto usersLoader = groups.usersLoader;
    InstallLoaders(groups, database->GetConnectionPool(),
                   Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL);
    groups.usersLoader = usersLoader;

    scheduler = std::make_shared<Brix::Scheduler::CSchedulerModule>();
    scheduler->Initialize(collection);
    scheduler->Start();
    asker = std::make_shared<CSecurityAskingModule>(responses, watched);
    asker->Initialize(collection);
    asker->Start();
    // Leaves module null for tests that do without the security module or create it themselves.
    // Everything else is running by then.
    if (!startModule)
    {
        return;
    }
    module = std::make_shared<Brix::Security::Server::CServerSecurityModule>();
    module->Initialize(collection);
    module->Start();
}

void CSecurityKernel::StopSecurityModule()
{
    // Also called by the destructor, so it can be reached after a test has already stopped the
    // module, or when startModule kept it from being created. StopAndRelease has to accept both.
    StopAndRelease(module);
}

Brix::Common::Security::CUserContextPtr CSecurityKernel::ContextOf(const std::string& userUuid)
{
    Brix::Common::Security::CUserContextPtr context;
    std::dynamic_pointer_cast<Brix::Common::Database::ISecurityManagementMapper>(
        DatabaseResource()->GetMapper(Brix::Common::Database::ISecurityManagementMapper::kMapperType))
        ->CreateUserContext(userUuid, context);
    // Fails here, naming the user, instead of letting a null context reach Post. A typical cause
    // is a user who was not in the seed when Start wrote it.
    if (!context)
    {
        throw std::runtime_error("No user context for " + userUuid);
    }
    return context;
}

void CSecurityKernel::Post(const MessagePtr& message, const Brix::Common::Security::CUserContextPtr& user)
{
    // Needs a name: an unnamed temporary would be destroyed before the message is sent, and the
    // user has to be in force during SendMessage.
    CCurrentUser acting(user);
    asker->SendMessage(message);
}

const std::string& CSecurityKernel::ConnectionString() const
{
    return m_database->ConnectionString();
}

std::shared_ptr<Brix::Common::Kernel::IDatabaseResource> CSecurityKernel::DatabaseResource() const
{
    // Looked up on each call instead of being stored, since the resource is not there until Start
    // has brought up the database module.
    return collection->GetResourceAs<Brix::Common::Kernel::IDatabaseResource>(ResourceType::Database);
}

// Adds a second user with a group and a permission set of its own, chained like the
// administrator's: user 12, group 22, set 32. Call it before Start, and once per seed, because a
// second call would repeat these numbers.
void AddReaderSeed(CAccessSeed& seed, const std::string& reader)
{
    constexpr int kUserObjectType = 20;
    constexpr int kSecurityGroupObjectType = 21;
    constexpr int kPermissionSetObjectType = 23;
    const auto root = U(CSecurityKernel::kRootGroup);
    const auto user = U(reader);
    const auto readers = U("00000000-0000-0000-0057-000000000022");
    const auto readerSet = U("00000000-0000-0000-7009-000000000003");
    seed.users.push_back({12, user, "Reader", {}});
    seed.securityGroups.push_back({22, readers, "Readers"});
    seed.memberships.push_back({22, readers, 12, user});
    seed.permissionSets.push_back({32, readerSet, "Reader"});
    // The one row of this set, with its flags off. Unlike the administrator's set it gets no
    // access type rows, so a test adds those it wants to grant.
    seed.permissionSetRows.push_back({32, root, false, false, false});
    seed.assignments.push_back({32, readerSet, 22, readers});
    seed.placements.push_back({12, user, kUserObjectType, 1, 1, root});
    seed.placements.push_back({22, readers, kSecurityGroupObjectType, 1, 1, root});
    seed.placements.push_back({32, readerSet, kPermissionSetObjectType, -1, 1, root});
}

// Places the computers directly under the root group, numbered from 101 in the order given: two
// computers become 101 "pc101" and 102 "pc102". The numbering restarts with each call, so pass all
// computers of a seed at once.
void AddRootComputersSeed(CAccessSeed& seed, const std::vector<std::string>& computers)
{
    constexpr int kComputerObjectType = 11;
    const auto root = U(CSecurityKernel::kRootGroup);
    int id = 101;
    for (const auto& computer : computers)
    {
        // The computer row and its placement must carry the same number, UUID and parent, so both
        // are written before the number moves on.
        seed.computers.push_back({id, U(computer), root, 1, "pc" + std::to_string(id)});
        seed.placements.push_back({id, U(computer), kComputerObjectType, 0, 1, root});
        ++id;
    }
}

}  // namespace Brix::Testing
