/*
 * Assembles a small kernel around the authentication module: the constructor resets the database
 * and fills the resource collection, and Start brings up the database module, the responder and
 * then the module under test. Messages reach the responder through its inbox, which records them
 * and, where an answer is registered for the type, sends back a reply carrying the request's
 * identifier. Tests set answers, watched types and response types before Start, because they are
 * handed to the responder there. The database module builds its own connection pool and access
 * hierarchy, apart from those of the enrolment database object, so the two share data through
 * committed rows.
 */
#include "security/authentication/testing/AuthenticationKernel.h"

#include <stdexcept>
#include <utility>

#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/module/DatabaseModule.h"
#include "database/pool/ConnectionPool.h"
#include "kernel/Bus.h"
#include "kernel/IdGenerator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/StartupConfiguration.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/MessageProcessor.h"
#include "kernel/module/ResponseException.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/ReceivedMessages.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/Scheduler.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Testing
{

namespace
{

namespace Msg = Brix::Common::Message;
using Brix::Common::Kernel::MessageType;
using Brix::Common::Kernel::ResourceType;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

// Stands in for the installed start-up settings, directing the database module to the enrolment
// database over MySQL ODBC.
class CStartupConfiguration : public Brix::Common::Kernel::IStartupConfigurationResource
{
public:
    explicit CStartupConfiguration(std::string connectionString)
        : m_connectionString(std::move(connectionString))
    {
    }
    Brix::Common::Kernel::DatabaseType GetDatabaseType() const override
    {
        return Brix::Common::Kernel::DatabaseType::MySqlOdbc;
    }
    std::string GetDatabaseConnectionString() const override { return m_connectionString; }
    ResourceType GetResourceType() const override { return ResourceType::StartupConfiguration; }

private:
    std::string m_connectionString;
};

// The default for the kernel's `responses`, which the responder subscribes to. A test that asks a
// request with another response class must add that class before Start.
std::vector<MessageType> ModuleResponses()
{
    namespace A = Msg::Authentication;
    return {A::CRpcEnrollmentResponse::GetClassType(),
            A::CRpcGenerateDeviceFingerprintSaltResponse::GetClassType(),
            A::CSetComputerMasterSettingsResponse::GetClassType(),
            A::CGetComputerMasterSettingsResponse::GetClassType(),
            A::CStoreCloningAnswerResponse::GetClassType(),
            A::CSetComputerHardwareDetectionReliabilityResponse::GetClassType(),
            A::CResetAuthenticationResponse::GetClassType(),
            A::CRpcInitiateAuthenticationResponse::GetClassType(),
            A::CRpcExecuteAuthenticationResponse::GetClassType(),
            A::CRpcSubmitAuthenticatorsResponse::GetClassType(),
            A::CRpcGetSessionTokenResponse::GetClassType(),
            A::CGetSessionTokenEntityResponse::GetClassType(),
            A::CDeviceAuthenticationResponse::GetClassType()};
}

}  // namespace

// The processor that the responder subscribes for its watched and answered types. It replies
// through the owner, so the owner has to be stopped before it is destroyed.
class CAuthenticationResponder::CInbox : public Brix::Common::Module::IMessageProcessor
{
public:
    explicit CInbox(CAuthenticationResponder& owner) : m_owner(owner) {}

    void ProcessMessage(const MessagePtr& message) override
    {
        // Stays empty when the type has no registered answer; the message is then recorded and
        // nothing is sent.
        Answer answer;
        {
            // The lock covers the recording and the copying of the answer, but not its run. An
            // answer may therefore take its time or call SetAnswer without blocking on this mutex.
            std::lock_guard lock(mutex);
            // Recorded before the reply goes out, so a test that has seen the effect of the reply
            // also finds the request in Received().
            received.Keep(message);
            const auto found = answers.find(message->GetType());
            if (found != answers.end())
                answer = found->second;
        }
        if (answer)
            Reply(message, answer);
    }

    CReceivedMessages received;
    // Guards the answers.
    std::mutex mutex;
    std::map<MessageType, Answer> answers;

private:
    void Reply(const MessagePtr& message, const Answer& answer)
    {
        // An answer registered for a message that is not a request has no identifier to reply to.
        // The throw lies outside the try below, so it leaves ProcessMessage instead of becoming an
        // error reply.
        const auto request = std::dynamic_pointer_cast<Brix::Common::Module::CRequest>(message);
        if (!request)
            throw std::logic_error("only requests are answered");
        std::shared_ptr<Brix::Common::Kernel::IMessage> reply;
        try
        {
            auto response = answer(message);
            // The identifier ties the reply to the waiting request, so an answer function need not
            // set it; the error path below does the same.
            response->SetRequestId(request->GetRequestId());
            reply = response;
        }
        catch (const std::exception& error)
        {
            // A throwing answer still produces a reply, so a test can make the module see a failed
            // request by throwing from its answer; the exception's text is passed on.
            auto failure = std::make_shared<Brix::Common::Module::CResponseException>();
            failure->SetRequestId(request->GetRequestId());
            failure->SetException(Brix::Common::Module::CInterModuleExceptionDefault(error.what()));
            reply = failure;
        }
        // Sent after the try block, so an error in sending is not mistaken for a failed answer and
        // replied to a second time.
        m_owner.SendMessage(reply);
    }

    CAuthenticationResponder& m_owner;
};

CAuthenticationResponder::CAuthenticationResponder(std::vector<MessageType> watched,
                                                   std::vector<MessageType> responses)
    : m_watched(std::move(watched)),
      m_responses(std::move(responses)),
      m_inbox(std::make_shared<CInbox>(*this))
{
}

// Stops here, while the derived members still exist, because the inbox holds a reference to this
// object. Under CAuthenticationKernel this follows an earlier Stop from the kernel's own
// destructor.
CAuthenticationResponder::~CAuthenticationResponder()
{
    Stop(true);
}

// A second call for the same type replaces the first answer. A type that is new after
// initialisation is stored but not subscribed, since the subscription list is built in
// OnInitialize.
void CAuthenticationResponder::SetAnswer(MessageType type, Answer answer)
{
    std::lock_guard lock(m_inbox->mutex);
    m_inbox->answers[type] = std::move(answer);
}

std::vector<MessagePtr> CAuthenticationResponder::Received(MessageType type)
{
    return m_inbox->received.Of(type);
}

void CAuthenticationResponder::ClearReceived()
{
    m_inbox->received.Clear();
}

void CAuthenticationResponder::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&)
{
    // Works on a copy, so the answered types are added to the subscription without changing
    // m_watched.
    auto types = m_watched;
    {
        std::lock_guard lock(m_inbox->mutex);
        for (const auto& [type, answer] : m_inbox->answers)
            types.push_back(type);
    }
    if (!types.empty())
        SubscribeWithProcessor(types, m_inbox);
    // Responses are subscribed without the inbox, so they are not recorded and Received() does not
    // return them unless their type is also watched.
    SubscribeMessages(m_responses);
}

CAuthenticationKernel::CAuthenticationKernel(CEnrollmentDatabase& enrollmentDatabase,
                                             std::int32_t productType)
    : database(enrollmentDatabase),
      watched({Msg::StaticGroups::CNewComputerDetected::GetClassType(),
               Msg::Authentication::CRemoveEntitySessionTokenMessage::GetClassType(),
               Msg::Logs::CEventLogReceived::GetClassType(),
               Msg::Scheduler::CRegisterSleepEvent::GetClassType()}),
      responses(ModuleResponses()),
      collection(std::make_shared<Brix::Common::Library::Service::CResourceCollection>()),
      bus(std::make_shared<Brix::Kernel::Common::CBus>())
{
    // Clears what an earlier test left behind before any module of this kernel can read it.
    database.Reset();
    const auto installConfiguration = std::make_shared<CTestInstallConfiguration>("/tmp/", productType);
    // Created without a database, since none is running yet; Start attaches it once the database
    // module is up.
    serverConfiguration =
        std::make_shared<Brix::Kernel::CServerConfigurationResourceImpl>(installConfiguration);
    collection->AddResource(bus, false);
    collection->AddResource(std::make_shared<Brix::Kernel::Common::CIdGenerator>(), false);
    collection->AddResource(installConfiguration, false);
    collection->AddResource(serverConfiguration, false);
    collection->AddResource(std::make_shared<CStartupConfiguration>(database.ConnectionString()), false);
}

// Stops in reverse order of dependence: the responder first, then the authentication module, and
// last the database module that it works on. The checks cover a kernel that was never started.
CAuthenticationKernel::~CAuthenticationKernel()
{
    if (responder)
        responder->Stop(true);
    StopModule();
    if (databaseModule)
    {
        databaseModule->PrepareStop();
        databaseModule->Stop(true);
    }
}

void CAuthenticationKernel::Start()
{
    databaseModule = std::make_shared<Brix::Database::Database::CDatabaseModule>();
    databaseModule->Initialize(collection);
    databaseModule->Start();
    // The constructor puts no database resource into the collection, so this lookup has to wait
    // until the database module has been initialised and started.
    serverConfiguration->AttachDatabase(collection->GetResource(ResourceType::Database));

    // The groups of the access hierarchy are read by the test's loaders; the
    // store keeps loading the users itself.
    const auto resource =
        collection->GetResourceAs<Brix::Common::Kernel::IDatabaseResource>(ResourceType::Database);
    auto& security = dynamic_cast<Brix::Database::Common::DAL::OdbcOtl::Server::CSecurityManagementMapper&>(
        *resource->GetMapper(Brix::Common::Database::ISecurityManagementMapper::kMapperType));
    auto& hierarchy = security.GetAccessHierarchy();
    // Saved before InstallLoaders and put back after it, so that InitializeAcl below builds the
    // access lists with the store's own users loader.
    const auto usersLoader = hierarchy.usersLoader;
    InstallLoaders(hierarchy, databaseModule->GetConnectionPool(),
                   Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL);
    hierarchy.usersLoader = usersLoader;
    security.InitializeAcl();
    AddAclUsers(hierarchy, databaseModule->GetConnectionPool(),
                Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL,
                {Devices::kWriter, Devices::kReader});

    responder = std::make_shared<CAuthenticationResponder>(watched, responses);
    // The answers must be in place before Initialize, because OnInitialize subscribes to the types
    // it finds registered.
    for (const auto& [type, answer] : m_answers)
        responder->SetAnswer(type, answer);
    responder->Initialize(collection);
    // The responder runs before the authentication module starts, so messages that the module
    // posts during its own start can be recorded and answered.
    responder->Start();
    // With startModule off, `module` stays null while the database and the responder are ready, so
    // a test can work on these alone.
    if (!startModule)
        return;
    module = std::make_shared<Brix::Authentication::Server::CAuthenticationModule>();
    module->Initialize(collection);
    module->Start();
}

void CAuthenticationKernel::StopModule()
{
    StopAndRelease(module);
}

// Needs a started kernel, since the responder is created in Start.
void CAuthenticationKernel::Post(const MessagePtr& message)
{
    responder->SendMessage(message);
}

// Keeps the answer for Start to copy into the new responder; a later call does not reach a
// responder that is already running.
void CAuthenticationKernel::SetAnswer(MessageType type, CAuthenticationResponder::Answer answer)
{
    m_answers[type] = std::move(answer);
}

}  // namespace Brix::Testing
