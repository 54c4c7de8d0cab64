/*
 * Runs the life cycle of the replication module and connects bus messages to its handlers.
 * OnInitialize collects the database mappers, checks that the database belongs to this server,
 * fills the request processor with handlers and subscribes to the message types it reports.
 * OnStart starts the processor, asks the scheduler for two flush messages and starts the persist
 * thread; OnStop ends the processor first and that thread second. Handlers that fill a typed
 * response are wrapped by Adapter, the others take the raw message. Performance events set the two
 * load flags under m_performanceMutex and lead to a status log.
 */
#include "network/replication/ReplicationModule.h"

#include <spdlog/spdlog.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <stdexcept>

#include "database/etl/utils/DisabledLogsFilter.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/mappers/interfaces/ReplicationIdMapper.h"
#include "database/mappers/interfaces/ReplicationVersionManagerMapper.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"
#include "infrastructure/utilities/replication/LogFilter.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/PrometheusMetrics.h"
#include "kernel/module/UtcTime.h"
#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/Logs.h"
#include "messages/catalogue/OpenXDRIngress.h"
#include "messages/catalogue/Replication.h"
#include "messages/catalogue/Scheduler.h"
#include "messages/catalogue/ServerInfo.h"
#include "messages/logs/EventLogPersisted.h"
#include "messages/logs/StatusLogReceived.h"
#include "network/replication/ReplicationMonitor.h"
#include "network/replication/ReplicationPrometheusMetrics.h"
#include "network/replication/ReplicationRequestProcessor.h"
#include "network/replication/ReplicationStatistics.h"
#include "network/replication/Throttling.h"

namespace Brix::Replication
{

namespace
{

namespace Kernel = Brix::Common::Kernel;
namespace Msg = Brix::Common::Message;
namespace Db = Brix::Common::Database;
using MessagePtr = std::shared_ptr<Kernel::IMessage>;

// The bus type of a persisted PERFORMANCE_SERVER_EVENT log.
constexpr auto kPerformanceServerEventPersisted = static_cast<Kernel::MessageType>(10316);
// The bus type of a received FUNCTIONALITY_PRODUCT_STATUS log.
constexpr std::int32_t kProductStatusReceived = 10044;

// Keys of the two symbols read from a performance event: the first as a UUID that is compared with
// m_peerId, the second as a 64-bit integer that is looked up in kStates.
constexpr std::int32_t kSymbolEventSource = 2473;
constexpr std::int32_t kSymbolServerState = 2496;
// The accepted values of kSymbolServerState. Each needs a row in kStates, because a value without
// a row is logged as an error and leaves the load flags as they were.
constexpr std::int64_t kStateOk = 0x0710000000000250LL;
constexpr std::int64_t kStateLimited = 0x0710000000000251LL;
constexpr std::int64_t kStateOverloaded = 0x0710000000000252LL;

// Casts a bus message to its concrete type and throws std::runtime_error with the caller's text
// when the type differs. A null message fails the same way, since the cast of a null pointer is
// null, so callers may use the result without a check.
template <class T>
std::shared_ptr<T> As(const MessagePtr& message, const char* text)
{
    auto typed = std::dynamic_pointer_cast<T>(message);
    if (!typed)
        throw std::runtime_error(text);
    return typed;
}

// The synchronous adapter of one agent call: the type check, an empty
// response, the handler filling its body.
template <class Request, class Response, class Body, class ResponseBody>
CReplicationRequestProcessor::SynchronousHandler Adapter(
    CReplicationModule& module, const char* text,
    void (CReplicationModule::*handler)(const Brix::Common::DataDefinition::Common::UTCTime&, const Body&,
                                        const Brix::Common::DataDefinition::Network::Connection&,
                                        ResponseBody&))
{
    // The lambda keeps a reference to the module and the bare text pointer, so the module must
    // outlive the handler and the text must be a string literal or live as long. The handler
    // returns nothing: a refusal has to be written into the response body, and the response is
    // returned in either case.
    return [&module, text, handler](const MessagePtr& message) -> MessagePtr
    {
        const auto request = As<Request>(message, text);
        auto response = std::make_shared<Response>();
        (module.*handler)(request->GetReceivedTime(), request->GetRequest(), request->GetConnection(),
                          response->GetResponse());
        return response;
    };
}

// Brings a UUID text to lower case with dashes, so that equal UUIDs give equal strings:
// ABCDEF00112233445566778899AABBCC becomes abcdef00-1122-3344-5566-778899aabbcc. Text that is no
// UUID makes the generator throw std::runtime_error.
std::string CanonicalUuid(const std::string& text)
{
    return boost::uuids::to_string(boost::uuids::string_generator()(text));
}

}  // namespace

// Only the logger and the disabled-log filter exist from here on; whatever needs kernel resources
// waits for OnInitialize. Until then the mapper and processor pointers are null, which is why
// OnPrepareStop and OnStop test them.
CReplicationModule::CReplicationModule()
    : m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Replication)),
      m_disabledLogs(
          std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CETLDisabledLogsFilter>())
{
}

CReplicationModule::~CReplicationModule()
{
    // Stop has to be called in this destructor and not left to a base class: once this body has
    // ended, virtual calls no longer reach the OnStop of this class, and the members it uses are
    // destroyed.
    Stop(true);
    if (m_persistThread.joinable())
        m_persistThread.detach();
}

void CReplicationModule::SendMessage(const MessagePtr& message)
{
    // The base class name is needed here, as an unqualified call would enter this override again
    // without end.
    CCommonModule::SendMessage(message);
}

bool CReplicationModule::IsStopping() const
{
    return CCommonModule::IsStopping();
}

// Since the half is taken only from 18 threads on, the result never falls below 8: 18 threads give
// 9 and 17 give 8. A count of 0, which the standard library reports when it can't tell, also gives
// 8.
std::int32_t CReplicationModule::WorkerCount(std::uint32_t hardwareThreads)
{
    return hardwareThreads >= 18 ? static_cast<std::int32_t>(hardwareThreads / 2) : 8;
}

// Prefers the clock given to SetClock and otherwise reads the system clock. The cast cuts off
// fractions, so 1,999 milliseconds after the epoch count as 1 second.
std::int64_t CReplicationModule::NowSeconds() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives null before OnInitialize has set the database, and also when the mapper has another
// interface, because the cast then fails. Unlike CheckedMapper it doesn't throw, so callers rely
// on the check made in OnInitialize.
std::shared_ptr<Db::IReplicationVersionManagerMapper> CReplicationModule::GetReplicationVersionManagerMapper()
{
    if (!m_database)
        return nullptr;
    return std::dynamic_pointer_cast<Db::IReplicationVersionManagerMapper>(
        m_database->GetMapper(static_cast<std::int32_t>(Db::MapperType::ReplicationVersionManagerMapper)));
}

namespace
{

// The two errors of a mapper that is missing or of another interface.
template <class Interface>
std::shared_ptr<Interface> CheckedMapper(Brix::Common::Kernel::IDatabaseResource& database,
                                         Db::MapperType type)
{
    const auto number = static_cast<std::int32_t>(type);
    const auto mapper = database.GetMapper(number);
    if (!mapper)
        throw std::runtime_error(fmt::format("GetMapper: unexpected null mapper for type {}", number));
    auto typed = std::dynamic_pointer_cast<Interface>(mapper);
    if (!typed)
    {
        // Applied to an object of a polymorphic class, typeid names its dynamic type, so the error
        // shows the class of the mapper that was really delivered and not just the base interface.
        const auto& object = *mapper;
        throw std::runtime_error(fmt::format("GetMapper: Wrong mapper for type {}: expected {}, got {}",
                                             number, typeid(Interface).name(), typeid(object).name()));
    }
    return typed;
}

}  // namespace

// Takes what the module needs from the kernel resources, in an order where each step uses the ones
// before it. An exception from a mapper or UUID check leaves m_initialized false, and OnStart then
// refuses to run.
void CReplicationModule::OnInitialize(const Kernel::CResourceCollectionPtr& resources)
{
    m_logger->info("CReplicationModule: Starting module initialization");
    if (m_initialized)
    {
        m_logger->info("CReplicationModule: failed to initialize already initialized module");
        // A repeated call is only logged and changes nothing, so the processor and mappers of the
        // first call stay in use.
        return;
    }
    m_resources = resources;
    m_database =
        resources->GetResourceAs<Brix::Common::Kernel::IDatabaseResource>(Kernel::ResourceType::Database);
    // Must be set before CheckPeerUuid, which parses this text, replaces it with the canonical
    // form and compares it with the database.
    m_peerId = GetProductInstanceId();
    // The version manager and the replication ids are checked like the
    // intake queue, so a missing mapper stops the start with its type.
    CheckedMapper<Db::IReplicationVersionManagerMapper>(*m_database,
                                                        Db::MapperType::ReplicationVersionManagerMapper);
    // Comes after the mapper check above, because it uses the version manager mapper without
    // testing it for null.
    CheckPeerUuid();
    m_statusLogger = Brix::Common::TraceLog::LoggersModuleState::GetStatusLogger();
    m_replicationIdMapper =
        CheckedMapper<Db::IReplicationIdMapper>(*m_database, Db::MapperType::ReplicationIdMapper);
    m_eventLogWriterMapper = CheckedMapper<Db::IEventLogWriterMapper>(*m_database, Db::MapperType::LogMapper);

    // A positive count from SetWorkerCount wins; 0, the default, means that the hardware decides.
    const std::int32_t workers =
        m_workerCount > 0 ? m_workerCount : WorkerCount(std::thread::hardware_concurrency());
    m_processor = std::make_shared<CReplicationRequestProcessor>(*this, workers, m_logger);
    // The handlers have to be registered before the types are read back, since the subscription
    // below covers just the types that the processor knows at that moment. A new handler therefore
    // needs no separate entry in a subscription list.
    RegisterHandlers();
    std::vector<Kernel::MessageType> types;
    m_processor->GetRegisteredMessageTypes(types);
    SubscribeWithProcessor(types, m_processor);

    m_expirationHandler = std::make_shared<Brix::Common::Request::CExpirationHandler>(m_logger, 30);
    // Session token responses are subscribed apart from the processor's types, as RegisterHandlers
    // has no handler for them.
    std::vector<Kernel::MessageType> responses = {
        Msg::Authentication::CGetSessionTokenEntityResponse::GetClassType()};
    SubscribeMessages(responses);

    m_throttling = CThrottling::CreateFromEnvironment(m_statusLogger);
    m_monitor = std::make_shared<CReplicationMonitor>(m_statusLogger);
    m_statistics = std::make_shared<CReplicationStatistics>(m_statusLogger, m_logger);
    // Metrics are optional: without the resource m_metricsResource stays null, and the metrics
    // object is still created with that null pointer, so m_metrics itself is set in both cases.
    if (resources->HasResource(Kernel::ResourceType::Metrics))
        m_metricsResource =
            resources->GetResourceAs<Kernel::IPrometheusMetricsResource>(Kernel::ResourceType::Metrics);
    m_metrics = std::make_shared<CReplicationPrometheusMetrics>(m_metricsResource);
    // Set last, so that the flag is true only when every step above has succeeded.
    m_initialized = true;
}

// Ties the database to one server. Both identifiers are parsed and compared as UUID values, so a
// difference in case or dashes is no mismatch, while a real difference stops the initialization
// with an exception. Malformed text on either side also ends it, through the exception of the
// parser.
void CReplicationModule::CheckPeerUuid()
{
    const auto mapper = GetReplicationVersionManagerMapper();
    const auto configured = boost::uuids::string_generator()(m_peerId);
    // The peer identifier is kept in its canonical form, so every later
    // comparison with a stored UUID text is one of values.
    m_peerId = boost::uuids::to_string(configured);
    std::string storedText;
    // Only the read is inside the try block. The catch recognises an unclaimed database by the
    // exact text of the mapper's exception, so that text and the one compared here must change
    // together; other errors are passed on, so that a failed read can't overwrite a stored
    // identifier.
    try
    {
        storedText = mapper->GetLocalUuid();
    }
    catch (const std::runtime_error& error)
    {
        // A database that no server has claimed yet (as the installer leaves
        // it) becomes this server's.
        if (std::string(error.what()) != "GetLocalUuid: there is no local server uuid available in database")
            throw;
        m_logger->info(
            "CReplicationModuleBase: Database holds no peer uuid, storing peer uuid of install "
            "configuration: '{}'",
            m_peerId);
        mapper->SetLocalUuid(m_peerId);
        // Lets the comparison below succeed for a newly claimed database without reading the value
        // back.
        storedText = m_peerId;
    }
    const auto stored = boost::uuids::string_generator()(storedText);
    if (stored != configured)
    {
        m_logger->error(
            "CReplicationModuleBase: Peer uuid stored in database: '{}' does not match peer uuid "
            "stored in install configuration: '{}'",
            boost::uuids::to_string(stored), m_peerId);
        throw std::runtime_error(
            "CReplicationModuleBase: Peer uuid stored in database does not match peer uuid "
            "stored in install configuration");
    }
}

// Binds each message type to its handler. Asynchronous handlers return nothing to the processor,
// synchronous ones return the response message. The lambdas hold a bare this pointer, so they may
// run only while the module exists.
void CReplicationModule::RegisterHandlers()
{
    auto& processor = *m_processor;
    processor.RegisterAsynchronousHandler(
        {Msg::Replication::CReplicationLogFilterChanged::GetClassType()},
        [this](const MessagePtr& message) { OnLogFilterChanged(message); }, false);
    processor.RegisterAsynchronousHandler(
        {Msg::Replication::CReplicationFlushStatistics::GetClassType()},
        [this](const MessagePtr&) { OnFlushStatistics(); }, false);
    processor.RegisterAsynchronousHandler(
        {kPerformanceServerEventPersisted},
        [this](const MessagePtr& message) { ProcessPerformanceServerEventMessage(message); }, false);
    processor.RegisterAsynchronousHandler(
        {Msg::Replication::CReplicationFlushReplicationIds::GetClassType()},
        [this](const MessagePtr&) { OnFlushReplicationIds(); }, false);
    processor.RegisterSynchronousHandler(
        {Msg::ServerInfo::CRpcGetServerInfoRequest::GetClassType()},
        Adapter<Msg::ServerInfo::CRpcGetServerInfoRequest, Msg::ServerInfo::CRpcGetServerInfoResponse>(
            *this, "Message is not of type CRpcGetServerInfoRequest",
            &CReplicationModule::RpcGetServerInfoHandler),
        true);
    processor.RegisterSynchronousHandler(
        {Msg::Logs::CRefreshAgentStateRequest::GetClassType()},
        [this](const MessagePtr& message) { return RefreshAgentStateHandler(message); }, false);
    processor.RegisterSynchronousHandler(
        {Msg::Replication::CRpcGetLogFilterRequest::GetClassType()},
        Adapter<Msg::Replication::CRpcGetLogFilterRequest, Msg::Replication::CRpcGetLogFilterResponse>(
            *this, "Message is not of type RpcGetLogFilterRequest",
            &CReplicationModule::RpcGetLogFilterHandler),
        true);
    processor.RegisterSynchronousHandler(
        {Msg::Replication::CRpcCheckReplicationConsistencyRequest::GetClassType()},
        Adapter<Msg::Replication::CRpcCheckReplicationConsistencyRequest,
                Msg::Replication::CRpcCheckReplicationConsistencyResponse>(
            *this, "Message is not of type RpcCheckReplicationConsistencyRequest",
            &CReplicationModule::RpcCheckReplicationConsistencyHandler),
        true);
    // Registered as asynchronous although the agent expects an answer: the handler answers by
    // itself, and for accepted logs this happens later, once PersistLogs has written them.
    processor.RegisterAsynchronousHandler(
        {Msg::Replication::CRpcPublishLogRequest::GetClassType()},
        [this](const MessagePtr& message) { RpcPublishLogHandler(message); }, true);
    processor.RegisterSynchronousHandler(
        {Msg::OpenXDRIngress::CSendECSLogsRequest::GetClassType()},
        Adapter<Msg::OpenXDRIngress::CSendECSLogsRequest, Msg::OpenXDRIngress::CSendECSLogsResponse>(
            *this, "Message is not of type SendECSLogsRequest", &CReplicationModule::SendECSLogsHandler),
        true);
    processor.RegisterSynchronousHandler({Msg::OpenXDRIngress::CSendECSTelemetryLogsRequest::GetClassType()},
                                         Adapter<Msg::OpenXDRIngress::CSendECSTelemetryLogsRequest,
                                                 Msg::OpenXDRIngress::CSendECSTelemetryLogsResponse>(
                                             *this, "Message is not of type SendECSTelemetryLogsRequest",
                                             &CReplicationModule::SendECSTelemetryLogsHandler),
                                         true);
}

// Starts the processor before it asks the scheduler for the flush messages, so that the workers
// which handle them have been started by then. Without a finished OnInitialize it only logs and
// returns.
void CReplicationModule::OnStart()
{
    m_logger->info("CReplicationModule: Starting module");
    if (!m_initialized)
    {
        m_logger->info("CReplicationModule: failed to start not initialized module");
        return;
    }
    m_processor->Start();

    // The flush message travels as user data of the time event. Its type is the one registered for
    // OnFlushReplicationIds, which is how the schedule leads back to this module.
    auto flushIds = std::make_shared<Msg::Replication::CReplicationFlushReplicationIds>();
    flushIds->SetReadOnly();
    auto timeEvent = std::make_shared<Msg::Scheduler::CRegisterTimeEvent>();
    timeEvent->GetTimeEvent().set_timespecification("R * * * * ? *");
    timeEvent->GetTimeEvent().set_utclocal(true);
    timeEvent->SetUserData(flushIds);
    timeEvent->SetRequestId(
        m_resources->GetResourceAs<Kernel::IIdGeneratorResource>(Kernel::ResourceType::IdGenerator)
            ->GenerateId());
    timeEvent->SetReadOnly();
    SendMessage(timeEvent);
    RegisterFlushStatisticsEvent(60);

    if (m_persistThread.joinable())
        m_persistThread.detach();
    {
        // OnStop leaves this flag true. It is cleared before the new thread is created, or a
        // restarted module would hand its thread the stop request of the previous run.
        std::lock_guard lock(m_persistMutex);
        m_persistEnd = false;
    }
    m_persistThread = boost::thread([this] { PersistLogsThread(); });
}

void CReplicationModule::OnPrepareStop()
{
    // The mapper is null when the module is stopped without having been initialized; there is
    // nothing to flush then.
    if (m_replicationIdMapper)
        m_replicationIdMapper->Flush();
}

// Ends the processor before the persist thread, so that this thread is still present while the
// workers finish. The checks for null and joinable allow a call on a module that was never
// started, and a repeated call.
bool CReplicationModule::OnStop(bool force)
{
    m_logger->info("CReplicationModule: Stopping module");
    if (m_processor)
    {
        try
        {
            m_processor->Stop(force);
        }
        catch (const std::runtime_error& error)
        {
            // A processor that never started has nothing to stop.
            m_logger->debug("CReplicationModule: {}", error.what());
        }
    }
    if (m_persistThread.joinable())
    {
        {
            // The flag changes under the mutex that belongs to m_persistWake, so a thread that
            // tests it under the same mutex can't miss the wake between its test and its wait. The
            // lock ends before join, because a waiting thread needs the mutex to return from its
            // wait.
            std::lock_guard lock(m_persistMutex);
            m_persistEnd = true;
        }
        m_persistWake.notify_all();
        m_persistThread.join();
    }
    return true;
}

// Requests one flush after the given number of seconds. The event isn't repeated by itself:
// OnFlushStatistics asks for the next one.
void CReplicationModule::RegisterFlushStatisticsEvent(std::uint32_t seconds)
{
    auto flush = std::make_shared<Msg::Replication::CReplicationFlushStatistics>();
    flush->SetReadOnly();
    auto sleep = std::make_shared<Msg::Scheduler::CRegisterSleepEvent>();
    sleep->SetSleepTime(seconds);
    sleep->SetUserData(flush);
    sleep->SetReadOnly();
    SendMessage(sleep);
}

void CReplicationModule::OnFlushReplicationIds()
{
    m_replicationIdMapper->Flush();
}

void CReplicationModule::OnFlushStatistics()
{
    // The next flush is requested before the writing, so an exception in WriteStatistics doesn't
    // end the chain. The 60 seconds match the "per minute" in the text of the monitor; change both
    // together.
    RegisterFlushStatisticsEvent(60);
    m_monitor->WriteStatistics();
}

// Stores a changed log filter through the version manager mapper. A message of the wrong type
// throws, whereas a message without a filter is logged and dropped, which leaves the stored filter
// as it was.
void CReplicationModule::OnLogFilterChanged(const MessagePtr& message)
{
    const auto changed = As<Msg::Replication::CReplicationLogFilterChanged>(
        message, "Message is not of type CReplicationLogFilterChanged");
    const auto filter = changed->GetLogFilter();
    if (!filter)
    {
        m_logger->error(
            "CReplicationModule: Received log filter changed notification contains invalid log filter "
            "data");
        return;
    }
    m_logger->info("CReplicationModule: Received log filter changed notification: persisting new log filter");
    filter->Save(GetReplicationVersionManagerMapper());
    m_logger->debug("CReplicationModule: Processed log filter changed notification: {}",
                    filter->ExportFilter()->ShortDebugString());
}

// Follows the load state of this server and reports it as a product status log. Events of other
// servers, and events whose source can't be read as a UUID, are dropped without a log entry. The
// state isn't compared with the previous one, so a repeated event sends another status log.
void CReplicationModule::ProcessPerformanceServerEventMessage(const MessagePtr& message)
{
    const auto event = std::dynamic_pointer_cast<Msg::Logs::CEventLogPersisted>(message);
    if (!event)
    {
        m_logger->error(
            "ProcessPerformanceServerEventMessage: Received invalid server performance event message");
        return;
    }
    const auto symbols = event->GetSymbolContainer();
    // Matched by UUID value: a source written in another case or without
    // dashes is still this server.
    std::string source;
    try
    {
        source = CanonicalUuid(symbols->GetUuid(kSymbolEventSource).uuid());
    }
    catch (const std::exception&)
    {
        return;
    }
    if (source != m_peerId)
        return;
    // Per server state: its name, the two flags and the status log's
    // severity, status value and problem value.
    struct StateRow
    {
        std::int64_t state;
        const char* name;
        bool limited;
        bool overloaded;
        std::uint32_t severity;
        std::int64_t status;
        std::int64_t problem;
    };
    // For example, an event with kStateLimited sets m_limited to true and m_overloaded to false,
    // and sends severity 3 with the status and problem values of its row. The two flags are never
    // both true.
    static constexpr StateRow kStates[] = {
        {kStateOverloaded, "OVERLOADED", false, true, 5, 0x0710000000000220LL, 0x00000001000000B5LL},
        {kStateLimited, "LIMITED", true, false, 3, 0x071000000000021FLL, 0x00000001000000B6LL},
        {kStateOk, "OK", false, false, 1, 0x071000000000021ELL, -1},
    };
    // Points into the static table, so it stays valid after the lock below is released and can
    // still fill the status log.
    const StateRow* row = nullptr;
    {
        // Guards the two flags and the keyframe limiter. Both flags change under one lock, so a
        // reader that holds it can't see a mixture of two states.
        std::lock_guard lock(m_performanceMutex);
        const auto state = symbols->GetInt64(kSymbolServerState);
        for (const auto& candidate : kStates)
            if (candidate.state == state)
                row = &candidate;
        if (row == nullptr)
        {
            m_logger->error(
                "ProcessPerformanceServerEventMessage: Received server performance event message with "
                "unknown state");
            return;
        }
        m_logger->info("ProcessPerformanceServerEventMessage: Server state changed to {}", row->name);
        m_limited = row->limited;
        m_overloaded = row->overloaded;
        // Old entries are forgotten only on the return to OK. A computer noted at second 1,000
        // would otherwise still count against the 1,800-second limit when a new LIMITED phase
        // begins at 1,600. A change between LIMITED and OVERLOADED keeps the entries.
        if (!m_limited && !m_overloaded)
            m_keyframeLimiter.clear();
    }
    // Built and sent after the lock has ended, so m_performanceMutex isn't held during
    // SendMessage. Severity, status and problem come from the table row; symbols 244 to 246 are
    // the same for each state.
    auto log = std::make_shared<Msg::Logs::CStatusLogReceived>(Msg::Logs::BusLogType{kProductStatusReceived});
    auto symbolsRow = log->GetSymbolContainer()->AddNewRow();
    const auto now = Brix::Common::Module::ToUtcTime(std::time(nullptr));
    symbolsRow->AddUInt32(241, row->severity);
    symbolsRow->AddUuid(235, m_peerId);
    symbolsRow->AddTime(242, now);
    symbolsRow->AddInt64(244, 9);
    symbolsRow->AddInt64(245, 0x0710000000000224LL);
    symbolsRow->AddInt64(246, 0x071000000000022BLL);
    symbolsRow->AddInt64(247, row->status);
    symbolsRow->AddInt64(248, row->problem);
    log->SetReadOnly();
    SendMessage(log);
    m_statistics->ProcessLogReceivedLogsStatistics(nullptr);
}

}  // namespace Brix::Replication
