#include "network/replication/testing/ReplicationKernel.h"

#include "automation/scheduler/SchedulerModule.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/logqueue/LogMapper.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/mappers/ReplicationIdMapper.h"
#include "database/mappers/ReplicationVersionManagerMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/testing/ResultRows.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "kernel/testing/ModuleStop.h"
#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/Logs.h"
#include "messages/catalogue/Replication.h"
#include "messages/catalogue/ServerInfo.h"
#include "messages/logs/StatusLogReceived.h"
#include "network/agentserver/testing/ResponderModule.h"
#include "network/replication/ReplicationModule.h"

namespace Brix::Testing
{

namespace
{

namespace Auth = Brix::Common::Services::Authentication;
namespace Msg = Brix::Common::Message;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

// TestReplicationLog stores its source under symbol 1738 for logs of type 96 only. For other types
// the source argument has no effect.
constexpr std::int32_t kHistoryType = 96;
constexpr std::int32_t kSourceSymbol = 1738;

// The database resource over the mappers the module takes.
class CReplicationDatabase : public Brix::Common::Kernel::IDatabaseResource
{
public:
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::Database;
    }
    // Answers null for a type that Start did not enter in the map.
    std::shared_ptr<Brix::Common::Database::IMapper> GetMapper(std::int32_t type) override
    {
        const auto found = mappers.find(type);
        return found == mappers.end() ? nullptr : found->second;
    }
    // Gives out the same instance as GetMapper, so callers that ask for a clone share one mapper
    // and its state.
    std::shared_ptr<Brix::Common::Database::IMapper> CloneMapper(std::int32_t type) override
    {
        return GetMapper(type);
    }
    std::shared_ptr<Brix::Common::Database::ITransactionManager> GetTransactionManager() override
    {
        return nullptr;
    }
    std::map<std::int32_t, std::shared_ptr<Brix::Common::Database::IMapper>> mappers;
};

}  // namespace

// Collects status logs apart from the asking module's own messages. The mutex lets a test read the
// list while messages are still being delivered.
class CAskingModule::CStatusLogInbox : public Brix::Common::Module::IMessageProcessor
{
public:
    void ProcessMessage(const MessagePtr& message) override
    {
        std::lock_guard lock(mutex);
        received.push_back(message);
    }
    std::mutex mutex;
    std::vector<MessagePtr> received;
};

// The kernel's destructor has usually stopped this module already, so Stop has to accept a second
// call.
CAskingModule::~CAskingModule()
{
    Stop(true);
}

// Returns a copy made under the lock; messages that arrive later are not in it. The inbox exists
// only after Initialize, so this must not be called earlier.
std::vector<MessagePtr> CAskingModule::StatusLogs()
{
    std::lock_guard lock(m_statusLogs->mutex);
    return m_statusLogs->received;
}

// The inbox is created first because the subscription takes it as its processor. The three
// response types go to the module itself instead, so they never show up in StatusLogs.
void CAskingModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&)
{
    m_statusLogs = std::make_shared<CStatusLogInbox>();
    SubscribeWithProcessor({Msg::Logs::CStatusLogReceived::GetClassType()}, m_statusLogs);
    std::vector<Brix::Common::Kernel::MessageType> responses = {
        Msg::Logs::CRefreshAgentStateResponse::GetClassType(),
        Msg::ServerInfo::CRpcGetServerInfoResponse::GetClassType(),
        Msg::Replication::CRpcPublishLogResponse::GetClassType()};
    SubscribeMessages(responses);
}

// Everything the module talks to is running before Start creates it. Each responder gets its
// answer function before it is started, so no request can find it unset. Those functions capture
// `this`, which ties them to the kernel's lifetime. The pool is only kept here and first used in
// Start.
CReplicationKernel::CReplicationKernel(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_pool(std::move(pool))
{
    scheduler = std::make_shared<Brix::Scheduler::CSchedulerModule>();
    scheduler->Initialize(resources.collection);
    scheduler->Start();
    asker = std::make_shared<CAskingModule>();
    asker->Initialize(resources.collection);
    asker->Start();
    authentication = std::make_shared<CResponderModule>(std::vector<Brix::Common::Kernel::MessageType>{
        Msg::Authentication::CGetSessionTokenEntityRequest::GetClassType()});
    authentication->answer = [this](const MessagePtr& message) { return AnswerToken(message); };
    authentication->Initialize(resources.collection);
    authentication->Start();
    login = std::make_shared<CResponderModule>(std::vector<Brix::Common::Kernel::MessageType>{
        Msg::Authentication::CRpcEnrollmentRequest::GetClassType(),
        Msg::Authentication::CRpcGetSessionTokenRequest::GetClassType()});
    login->answer = [this](const MessagePtr& message) { return AnswerLogin(message); };
    login->Initialize(resources.collection);
    login->Start();
}

// Stops in the reverse order of starting: the module first, while its partners can still answer,
// and the scheduler last. The responders must be stopped before the members go, since their
// answers use the token table and its mutex.
CReplicationKernel::~CReplicationKernel()
{
    StopModule();
    login->Stop(true);
    authentication->Stop(true);
    asker->Stop(true);
    scheduler->PrepareStop();
    scheduler->Stop(true);
}

// Settings made on the public members, such as the hooks and the disabled logs, count only if they
// are set before this call.
void CReplicationKernel::Start(std::chrono::milliseconds persistInterval, std::int32_t workers)
{
    namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
    logMapper = std::make_shared<Server::LogMappers::CLogMapper>(m_pool, DatabaseType::MySQL, nullptr);
    versions = std::make_shared<Server::CReplicationVersionManagerMapper>(DatabaseType::MySQL, m_pool);
    ids = std::make_shared<Server::CReplicationIdMapper>(m_pool, 0);
    auto database = std::make_shared<CReplicationDatabase>();
    staticObjects = std::make_shared<Server::CReplicationStaticObjectsMapper>(
        DatabaseType::MySQL, m_pool, nullptr,
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Replication),
        Brix::Testing::Replication::ConfigEngine());
    // Runs before the mapper is published and the module starts, so that loaders registered here
    // are in place when the cache is built from them.
    if (prepareStaticObjects)
        prepareStaticObjects(*staticObjects);
    // The keys are the type numbers under which GetMapper finds each mapper. The map must be
    // complete before the resource is added and the module initialized.
    database->mappers = {{4, versions}, {5, staticObjects}, {322, ids}, {300, logMapper}};
    resources.collection->AddResource(database, true);

    module = std::make_shared<Brix::Replication::CReplicationModule>();
    module->SetWorkerCount(workers);
    if (disabledLogs)
        module->SetDisabledLogsFilter(disabledLogs);
    module->SetPersistInterval(persistInterval);
    // The clock reads `now` afresh on every call, so a test moves the module's time by storing a
    // new value.
    module->SetClock([this] { return now.load(); });
    if (attemptPause)
        module->SetAttemptPause(attemptPause);
    module->Initialize(resources.collection);
    module->Start();
}

// Stops the module alone; the scheduler and the responders go on running until the kernel is
// destroyed.
void CReplicationKernel::StopModule()
{
    StopAndRelease(module);
}

// The texts "revoked" and "expired" give a failure with the matching token status. A token in the
// table gives a device with its UUID, and any other text still succeeds, but as a device without a
// UUID.
MessagePtr CReplicationKernel::AnswerToken(const MessagePtr& message)
{
    const auto request =
        std::dynamic_pointer_cast<Msg::Authentication::CGetSessionTokenEntityRequest>(message);
    auto response = std::make_shared<Msg::Authentication::CGetSessionTokenEntityResponse>();
    // The answer carries the id of the request, by which the asking side pairs the two.
    response->SetRequestId(request->GetRequestId());
    auto& body = response->GetResponse();
    const std::string& token = std::as_const(*request).GetRequest().token().token_value();
    // AnswerLogin writes the same table, so the lock is held across both the `count` and the `at`
    // that relies on it.
    std::lock_guard lock(tokensMutex);
    if (token == "revoked" || token == "expired")
    {
        body.set_result_type(Auth::FAILURE);
        body.mutable_error_result()->set_error_code(Auth::GetSessionTokenEntityResponseError::INVALID_TOKEN);
        body.mutable_error_result()->set_token_status(token == "revoked" ? Auth::TOKEN_REVOKED
                                                                         : Auth::TOKEN_EXPIRED);
    }
    else if (tokens.count(token) != 0)
    {
        body.set_result_type(Auth::SUCCESS);
        auto* entity = body.mutable_success_result()->mutable_entity();
        entity->set_type(Auth::DEVICE);
        entity->mutable_device_entity_claims()->mutable_uuid()->set_uuid(tokens.at(token));
    }
    else
    {
        body.set_result_type(Auth::SUCCESS);
        body.mutable_success_result()->mutable_entity()->set_type(Auth::DEVICE);
    }
    // Sealed, as the authentication module sends its answers.
    response->SetReadOnly();
    return response;
}

// Plays both login steps. Enrolment remembers the device's UUID and returns the credential
// unchanged; a session request succeeds only for a UUID remembered that way. One lock covers the
// enrolled devices, the counter and the token table.
MessagePtr CReplicationKernel::AnswerLogin(const MessagePtr& message)
{
    std::lock_guard lock(tokensMutex);
    if (const auto enrolment = std::dynamic_pointer_cast<Msg::Authentication::CRpcEnrollmentRequest>(message))
    {
        const auto& credential = std::as_const(*enrolment).GetRequest().request().credential();
        m_enrolled.insert(credential.entity_id().uuid().uuid());
        auto response = std::make_shared<Msg::Authentication::CRpcEnrollmentResponse>();
        response->SetRequestId(enrolment->GetRequestId());
        response->GetResponse().set_result_type(Auth::SUCCESS);
        *response->GetResponse()
             .mutable_success_response()
             ->mutable_enrollment_result()
             ->mutable_credential() = credential;
        return response;
    }
    // The login responder subscribes to two message types only, so whatever is not an enrolment is
    // taken as a session request without a further check.
    const auto request = std::dynamic_pointer_cast<Msg::Authentication::CRpcGetSessionTokenRequest>(message);
    auto response = std::make_shared<Msg::Authentication::CRpcGetSessionTokenResponse>();
    response->SetRequestId(request->GetRequestId());
    auto& body = response->GetResponse();
    const std::string& device =
        std::as_const(*request).GetRequest().authentication_result().success_result().state();
    // A device that never enrolled is refused before a token is numbered, so failures leave no gap
    // in the count.
    if (m_enrolled.count(device) == 0)
    {
        body.set_result_type(Auth::FAILURE);
        body.mutable_failure_response()->set_error_type(
            Auth::RPCGetSessionTokenFailureResponse::AUTHENICATION_FAILED);
        return response;
    }
    // The counter makes every token different, even for the same device: its first could be
    // "session-1-" and its next "session-2-", each followed by the UUID. Earlier tokens stay in
    // the table and keep working.
    const std::string token = "session-" + std::to_string(++m_issued) + "-" + device;
    tokens[token] = device;
    body.set_result_type(Auth::SUCCESS);
    body.mutable_success_response()->mutable_session_token()->set_token_value(token);
    return response;
}

// The metadata and symbol objects are local to this function, so their messages are copied into
// the log. The log data is set even when no symbol was added.
Brix::Common::DataDefinition::Replication::ReplicationLog TestReplicationLog(std::int32_t type,
                                                                             std::int32_t severity,
                                                                             const std::string& source)
{
    Brix::Common::DataDefinition::Replication::ReplicationLog log;
    log.set_log_type(type);
    log.set_log_severity(severity);
    *log.mutable_log_metadata() = *Brix::Common::Logs::CMetadata(type, 7, 3).GetProtobuf();
    Brix::Common::Logs::CSymbolContainer symbols;
    if (type == kHistoryType)
        symbols.AddUuid(kSourceSymbol, source);
    *log.mutable_log_data() = *symbols.ToProtobuf();
    return log;
}

// Reads over a connection of its own, apart from the module's pool, and returns the rows of the
// one topic in the order of their queue ids.
std::vector<Brix::Common::DataDefinition::Logs::QueueLogItems> QueuedLogItems(
    const std::string& connectionString)
{
    std::vector<Brix::Common::DataDefinition::Logs::QueueLogItems> rows;
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    for (const auto& row : ResultRows(connection,
                                      "SELECT log_blob FROM tbl_log_queue WHERE topic = 'ivrel_logs' "
                                      "ORDER BY queue_id"))
    {
        rows.emplace_back();
        // The blob column arrives as hex text in the result row, so it is turned back into bytes
        // before protobuf can parse it.
        rows.back().ParseFromString(Brix::Common::Replication::CObjectHasher::HexToBinary(row.at(0)));
    }
    connection.logoff();
    return rows;
}

}  // namespace Brix::Testing
