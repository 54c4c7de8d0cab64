// The agent request handlers of the Replication module and the batch write
// of published logs.
#include <spdlog/spdlog.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <random>
#include <set>
#include <thread>

#include "database/etl/utils/DisabledLogsFilter.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/mappers/interfaces/ReplicationIdMapper.h"
#include "database/mappers/interfaces/ReplicationVersionManagerMapper.h"
#include "infrastructure/utilities/replication/LogFilter.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "messages/catalogue/Logs.h"
#include "messages/catalogue/Replication.h"
#include "network/replication/AgentHandler.h"
#include "network/replication/ReplicationModule.h"
#include "network/replication/ReplicationMonitor.h"
#include "network/replication/ReplicationPrometheusMetrics.h"
#include "network/replication/ReplicationStatistics.h"
#include "network/replication/Throttling.h"

namespace Brix::Replication
{

namespace
{

namespace Msg = Brix::Common::Message;
namespace Auth = Brix::Common::Services::Authentication;
namespace Rep = Brix::Common::Services::Replication;
using Brix::Common::DataDefinition::Common::UTCTime;
using Brix::Common::DataDefinition::Network::Connection;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

// Log types that only the server writes (or the console with a right): their
// plans act on every computer's data, so no agent may publish them.
const std::set<std::int32_t>& ServerOnlyLogTypes()
{
    // Built once on the first call and only read afterwards, so handlers on several threads can
    // share it without a lock.
    static const std::set<std::int32_t> types = {6, 163, 205, 206, 223};
    return types;
}

// A row of the intake queue holds at most this many ingress records and,
// beyond one record, at most this many bytes.
constexpr std::size_t kIngressRowRecords = 1000;
constexpr std::size_t kIngressRowBytes = 1000000;

std::string Peer(const Connection& peer)
{
    return peer.ShortDebugString();
}

}  // namespace

// Common gate of the agent handlers: false means that the response already holds the refusal and
// the caller must do no work. On true the identity has been filled by the token check. The status
// tells the agent the kind of refusal: BUSY for an expired request, AUTHENTICATION_FAILURE for a
// token that did not pass.
template <class Request, class Response>
bool CReplicationModule::CheckAgentRequest(const char* handler, const UTCTime& received,
                                           const Request& request, Response& response,
                                           CDeviceIdentity& identity, bool refusalAtDebug)
{
    bool refused = false;
    // Expiry is tested first, so a request that has waited too long does not cost a bus request to
    // the authentication module. Its authentication status stays unspecified, since the token was
    // not looked at.
    if (m_expirationHandler->IsExpired(received, request.GetTypeName()))
    {
        response.Clear();
        response.mutable_status()->set_status(Rep::ResponseStatus::BUSY);
        response.mutable_status()->set_authentication_status(Auth::STATUS_UNSPECIFIED);
        refused = true;
    }
    else
    {
        // A request without a token is refused here without asking the authentication module.
        const Auth::TokenStatus status =
            request.has_session_token()
                ? VerifyDeviceAuthenticationToken(*this, request.session_token(), identity)
                : Auth::TOKEN_INVALID;
        if (status != Auth::TOKEN_VALID)
        {
            // Clear comes before the status is set; the other way round it would wipe the refusal.
            response.Clear();
            response.mutable_status()->set_status(Rep::ResponseStatus::AUTHENTICATION_FAILURE);
            response.mutable_status()->set_authentication_status(status);
            refused = true;
        }
    }
    if (refused)
    {
        // The caller picks the level: the consistency check logs its refusals at debug, the other
        // handlers in this file at warning.
        if (refusalAtDebug)
            m_logger->debug("{}: Token validation failure", handler);
        else
            m_logger->warn("{}: Token validation failure", handler);
    }
    return !refused;
}

// Sends the log filter only when the agent's copy differs. The filter is loaded anew for each
// request, so a changed filter is seen at the next call without any cache to reset.
void CReplicationModule::RpcGetLogFilterHandler(const UTCTime& received,
                                                const Rep::GetLogFilterRequest& request,
                                                const Connection& peer, Rep::GetLogFilterResponse& response)
{
    constexpr const char* kName = "RpcGetLogFilterHandler";
    RunAgentHandler(
        *m_logger, kName, request, peer, response,
        [&](CDeviceIdentity& identity)
        { return CheckAgentRequest(kName, received, request, response, identity, false); },
        [&](const CDeviceIdentity&)
        {
            const auto mapper = GetReplicationVersionManagerMapper();
            // The exception is caught by RunAgentHandler, which answers INTERNAL_ERROR.
            if (!mapper)
                throw std::runtime_error("the replication version manager mapper is missing");
            Brix::Common::Replication::CLogFilter filter("");
            filter.Load(mapper);
            const std::string hash = filter.GetHash();
            // An agent that holds hash H while the loaded filter also hashes to H gets OK and no
            // filter, which means it keeps its copy. A request without a hash always gets the full
            // filter.
            if (request.has_if_changed_hash() && request.if_changed_hash().hash_sha256() == hash)
            {
                m_logger->debug("RpcGetLogFilterHandler: Log filter has not changed (hash={})", hash);
                response.clear_log_filter();
            }
            else
            {
                const auto message = filter.ExportFilter();
                m_logger->debug("RpcGetLogFilterHandler: Log filter has changed (hash={}, client={}): {}",
                                hash, request.if_changed_hash().hash_sha256(), message->ShortDebugString());
                *response.mutable_log_filter() = *message;
            }
            response.mutable_status()->set_status(Rep::ResponseStatus::OK);
        });
}

// Compares the replication id the agent expects with the one stored for its computer and hands out
// the id for the next round. A mismatch means that the two sides no longer agree on what was
// replicated, so the agent is advised to send a full keyframe.
void CReplicationModule::RpcCheckReplicationConsistencyHandler(
    const UTCTime& received, const Rep::CheckReplicationConsistencyRequest& request, const Connection& peer,
    Rep::CheckReplicationConsistencyResponse& response)
{
    constexpr const char* kName = "RpcCheckReplicationConsistencyHandler";
    RunAgentHandler(
        *m_logger, kName, request, peer, response,
        [&](CDeviceIdentity& identity)
        { return CheckAgentRequest(kName, received, request, response, identity, true); },
        [&](const CDeviceIdentity& identity)
        {
            const std::string& computer = identity.uuid;
            const std::int64_t last = m_replicationIdMapper->GetReplicationId(computer);
            bool prefer = false;
            // The test is for equality alone. The ids are random, so a larger or smaller value
            // says nothing about which side is ahead.
            if (last == request.expectedlastreplicationid())
                m_logger->debug(
                    "RpcCheckReplicationConsistencyHandler: Computer {} is in sync. No keyframe required",
                    computer);
            else
            {
                m_logger->info(
                    "RpcCheckReplicationConsistencyHandler: The machine is out of sync. Suggesting a "
                    "full keyframe for: {}",
                    computer);
                prefer = true;
            }
            std::random_device device("default");
            // Each draw is 32 bits wide and is widened to 64 bits before the multiplication. The
            // product of two such values fits in 64 unsigned bits, while a product in 32 bits
            // would lose its upper half.
            const std::uint64_t a = device();
            const std::uint64_t b = device();
            // The cast can give a negative id, which is as good as a positive one because ids are
            // only compared for equality.
            const auto next = static_cast<std::int64_t>(a * b);
            response.set_preferkeyframe(prefer);
            response.set_nexttransactionid(next);
            // BUSY changes only the status; the advice and the next id remain in the response.
            response.mutable_status()->set_status(
                IsKeyframeSuggestionRefused(computer) ? Rep::ResponseStatus::BUSY : Rep::ResponseStatus::OK);
            // The id is stored whatever the status, so the stored value matches the one in the
            // response. If storing fails, the exception makes RunAgentHandler clear the response,
            // and the agent does not receive an id that was never saved.
            m_replicationIdMapper->SetReplicationId(computer, next);
        });
}

// The server's id and version are given only to an agent whose token passed the check, as with the
// other handlers.
void CReplicationModule::RpcGetServerInfoHandler(
    const UTCTime& received, const Brix::Common::Services::ServerInfo::GetServerInfoRequest& request,
    const Connection& peer, Brix::Common::Services::ServerInfo::GetServerInfoResponse& response)
{
    constexpr const char* kName = "RpcGetServerInfoHandler";
    RunAgentHandler(
        *m_logger, kName, request, peer, response,
        [&](CDeviceIdentity& identity)
        { return CheckAgentRequest(kName, received, request, response, identity, false); },
        [&](const CDeviceIdentity&)
        {
            response.set_server_app_id(kServerAppId);
            response.set_server_version(GetInstallConfiguration()->GetProductVersion());
            response.mutable_status()->set_status(Rep::ResponseStatus::OK);
            response.mutable_status()->set_extended_error_text("");
        });
}

// Decides whether a computer has to wait before it may send a keyframe. Overload refuses everyone,
// no limit lets everyone through, and in between each computer is let through at most once in 1800
// seconds. The mutex covers the two flags and the limiter map together, so concurrent calls for
// one computer cannot both pass.
bool CReplicationModule::IsKeyframeSuggestionRefused(const std::string& computer)
{
    std::lock_guard lock(m_performanceMutex);
    // This return leaves the map alone, so a refusal through overload does not start a computer's
    // waiting time.
    if (m_overloaded)
        return true;
    if (!m_limited)
        return false;
    const std::int64_t now = NowSeconds();
    const auto found = m_keyframeLimiter.find(computer);
    // A computer without an entry passes at once, and its waiting time starts now.
    if (found == m_keyframeLimiter.end())
    {
        m_keyframeLimiter.emplace(computer, now);
        return false;
    }
    // With an entry at 9000, a call at 10000 is refused (1000 < 1800) and one at 10800 passes. A
    // refusal does not move the time stamp, so an agent that keeps asking does not prolong its own
    // wait.
    if (now - found->second < 1800)
        return true;
    found->second = now;
    return false;
}

// Forgets the replication id of one computer, so that the comparison in
// RpcCheckReplicationConsistencyHandler no longer finds the old value. The computer comes from the
// bus message and not from a token.
std::shared_ptr<Brix::Common::Kernel::IMessage> CReplicationModule::RefreshAgentStateHandler(
    const MessagePtr& message)
{
    const auto request = std::dynamic_pointer_cast<Msg::Logs::CRefreshAgentStateRequest>(message);
    if (!request)
        throw std::runtime_error("Message is not of type CRefreshAgentStateRequest");
    auto response = std::make_shared<Msg::Logs::CRefreshAgentStateResponse>();
    std::string computer = request->GetComputerUuid().uuid();
    try
    {
        // Ids are stored under the canonical UUID text that the token check yields, so the text
        // from the message is brought to the same form before the removal.
        computer = boost::uuids::to_string(boost::uuids::string_generator()(computer));
    }
    catch (const std::runtime_error&)
    {
        // Not a UUID: the text names no stored identifier, removing it is harmless.
    }
    m_replicationIdMapper->RemoveReplicationId(computer);
    response->SetReadOnly();
    return response;
}

// Shared body of the two ECS handlers: counts the records, strips the request down to a frame and
// stores the records in queue rows. Each row is a serialized message of the request's own type, so
// a reader can parse it like a request. OK is set only after the write, and an exception from the
// write becomes INTERNAL_ERROR through RunAgentHandler.
template <class Request, class Response>
void CReplicationModule::WriteIngress(
    const char* handler, const char* what, const char* topic, const UTCTime& received, const Request& request,
    const google::protobuf::RepeatedPtrField<std::string>& logs, const Connection& peer, Response& response,
    void (CReplicationPrometheusMetrics::*count)(std::uint64_t, std::uint64_t))
{
    RunAgentHandler(
        *m_logger, handler, request, peer, response,
        [&](CDeviceIdentity& identity)
        { return CheckAgentRequest(handler, received, request, response, identity, false); },
        [&](const CDeviceIdentity& identity)
        {
            std::uint64_t bytes = 0;
            // Counts the payload of the records only, without the overhead of the message around
            // them.
            for (const auto& log : logs)
                bytes += log.size();
            m_logger->info("{}: Received {} {} ({} bytes) from device '{}' via remote peer {{ {} }}", handler,
                           logs.size(), what, bytes, identity.uuid, Peer(peer));
            if (request.has_ecs_metrics())
                m_logger->info("{}: Agent reports {} pending logs ({} bytes)", handler,
                               request.ecs_metrics().pending_logs_count(),
                               request.ecs_metrics().pending_logs_bytes());
            ((*m_metrics).*count)(static_cast<std::uint64_t>(logs.size()), bytes);

            // The request without its token and its records, the frame of
            // every row; the records are split into rows of the queue.
            Request row = request;
            // The token has done its work in the check and must not end up in the stored rows.
            row.clear_session_token();
            // Field 2 must be the repeated string field of records in each request type used with
            // this template, since both the clearing here and AddString below go through it.
            // Another number would leave the records in the frame and repeat them in every row.
            const auto* field = row.GetDescriptor()->FindFieldByNumber(2);
            row.GetReflection()->ClearField(&row, field);
            std::vector<std::string> blobs;
            Request part = row;
            std::size_t held = 0, size = 0;
            for (const auto& record : logs)
            {
                // Closes the row before a record that no longer fits: after 600000 bytes a record
                // of 500000 starts a new row, as 1100000 exceeds the limit. By count, 2500 small
                // records give rows of 1000, 1000 and 500. Because of held > 0 a single record
                // above the byte limit gets a row of its own and no empty row is written.
                if (held > 0 && (held >= kIngressRowRecords || size + record.size() > kIngressRowBytes))
                {
                    blobs.push_back(part.SerializeAsString());
                    // The next row starts from the frame again, so it carries the request's other
                    // fields too.
                    part = row;
                    held = size = 0;
                }
                part.GetReflection()->AddString(&part, field, record);
                ++held;
                size += record.size();
            }
            // Writes out the last, partly filled row. A request without records reaches this point
            // with nothing held and produces no row.
            if (held > 0)
                blobs.push_back(part.SerializeAsString());
            // All rows of a request go to the mapper in one call, under one time stamp and topic.
            m_eventLogWriterMapper->WriteIngressRecords(boost::posix_time::second_clock::universal_time(),
                                                        topic, blobs);
            response.mutable_status()->set_status(Rep::ResponseStatus::OK);
        });
}

// Supplies the record field, the topic and the counter for the indicator logs; the work is done by
// WriteIngress.
void CReplicationModule::SendECSLogsHandler(
    const UTCTime& received, const Brix::Common::Microservices::OpenXDRIngress::SendECSLogsRequest& request,
    const Connection& peer, Brix::Common::Microservices::OpenXDRIngress::SendECSLogsResponse& response)
{
    WriteIngress("SendECSLogsHandler", "ECS indicator logs", "ecs_logs", received, request,
                 request.ecs_logs(), peer, response, &CReplicationPrometheusMetrics::OnEcsLogsReceived);
}

// The telemetry twin of SendECSLogsHandler, with its own topic and counter, so the two streams
// stay apart in the queue and in the metrics.
void CReplicationModule::SendECSTelemetryLogsHandler(
    const UTCTime& received,
    const Brix::Common::Microservices::OpenXDRIngress::SendECSTelemetryLogsRequest& request,
    const Connection& peer,
    Brix::Common::Microservices::OpenXDRIngress::SendECSTelemetryLogsResponse& response)
{
    WriteIngress("SendECSTelemetryLogsHandler", "ECS telemetry logs", "ecs_telemetry_logs", received, request,
                 request.ecs_telemetry_logs(), peer, response,
                 &CReplicationPrometheusMetrics::OnEcsTelemetryReceived);
}

// A log must pass three tests in turn: its type is not reserved for the server, the filter
// contains its type and severity, and the type is not disabled. Only a log stopped by the last
// test is counted as disabled, so what the filter rejects does not show up in that count.
bool CReplicationModule::IsLogAccepted(const Brix::Common::Replication::CLogFilter& filter, std::int32_t type,
                                       std::int32_t severity)
{
    // RpcPublishLogHandler sorts these types out before it calls; the test here keeps the rule for
    // any other caller.
    if (ServerOnlyLogTypes().count(type) != 0)
        return false;
    if (!filter.Contains(static_cast<Brix::Common::Replication::CLogFilter::LogType>(type),
                         static_cast<Brix::Common::Replication::CLogFilter::LogSeverity>(severity)))
        return false;
    // Taken only for the disabled-log object, after the tests that need no lock. The lookup and
    // the count happen under the same lock.
    std::lock_guard lock(m_disabledLogsMutex);
    if (m_disabledLogs->IsDisabled(type))
    {
        m_disabledLogs->AddDisabledLogs(type, 1);
        return false;
    }
    return true;
}

// Turns one received log into the pair of metadata and symbols that the event writer takes. It
// throws on an incomplete log; RpcPublishLogHandler then fails the whole request.
Brix::Common::Database::LogEvent CReplicationModule::PrepareReceivedLog(
    const std::string& computer, const Brix::Common::DataDefinition::Replication::ReplicationLog& log)
{
    if (!log.IsInitialized())
        throw std::runtime_error("Log DTO integrity check failure");
    const auto& descriptor = Brix::Common::Logs::GetLogTypeRegistry().GetLogDescriptor(log.log_type());
    // The symbol that holds the source computer depends on the log type, so it is asked of the
    // type's descriptor.
    const std::int32_t source = descriptor->GetSourceUuidSymbol(log.log_type());
    auto symbols = std::make_shared<Brix::Common::Logs::CSymbolContainer>(log.log_data());
    // The computer that the token proves replaces whatever the agent wrote.
    symbols->SetUuid(source, computer);
    auto metadata = std::make_shared<Brix::Common::Logs::CMetadata>(log.log_metadata());
    return {metadata, symbols};
}

// Sends the answer to a publish request as a message of its own. The request id is what ties it to
// the request, because PersistLogs may answer long after the handler has returned.
void CReplicationModule::AnswerPublish(std::uint64_t requestId, const Rep::PublishLogResponse& body)
{
    auto response = std::make_shared<Msg::Replication::CRpcPublishLogResponse>();
    response->SetRequestId(requestId);
    response->GetResponse() = body;
    response->SetReadOnly();
    SendMessage(response);
}

// Checks and queues the logs of one agent but does not answer OK itself: the request is remembered
// in m_pendingRequests, and PersistLogs answers it once its logs are written. Therefore it does
// not use RunAgentHandler, which expects a finished response. Refusals and errors on the way are
// answered at once.
void CReplicationModule::RpcPublishLogHandler(const MessagePtr& message)
{
    constexpr const char* kName = "RpcPublishLogHandler";
    const auto request = std::dynamic_pointer_cast<Msg::Replication::CRpcPublishLogRequest>(message);
    if (!request)
        throw std::runtime_error("Message is not of type RpcPublishLogRequest");
    const auto& body = request->GetRequest();
    m_logger->debug("RpcPublishLogHandler: Processing request from remote peer {{ {} }}",
                    Peer(request->GetConnection()));
    try
    {
        // The throttling state is refreshed from the writer's backlog on each request. This comes
        // before the token check and the filter, so a throttled server refuses with little work.
        m_throttling->Update(m_eventLogWriterMapper->GetNumberOfPendingLogs());
        if (m_throttling->IsThrottled())
        {
            m_monitor->OnReplicationThrottled();
            m_logger->info(
                "RpcPublishLogHandler: Refusing request from remote peer {{ {} }}  because server is "
                "throttling",
                Peer(request->GetConnection()));
            Rep::PublishLogResponse busy;
            busy.mutable_status()->set_status(Rep::ResponseStatus::BUSY);
            AnswerPublish(request->GetRequestId(), busy);
            return;
        }
        Rep::PublishLogResponse refusal;
        CDeviceIdentity identity;
        if (!CheckAgentRequest(kName, request->GetReceivedTime(), body, refusal, identity, false))
        {
            AnswerPublish(request->GetRequestId(), refusal);
            return;
        }
        const auto mapper = GetReplicationVersionManagerMapper();
        if (!mapper)
            throw std::runtime_error("the replication version manager mapper is missing");
        // Loaded once per request, so all logs of the request are judged by the same filter.
        Brix::Common::Replication::CLogFilter filter("");
        filter.Load(mapper);

        // Accepted logs are gathered locally and reach the shared queue only after the whole
        // request has been processed. If PrepareReceivedLog throws on the third log, the first two
        // are not queued, and a repeated request does not store them twice.
        std::vector<Brix::Common::Database::LogEvent> accepted;
        std::int64_t acceptedSize = 0;
        CReplicationStatistics::LogTypeCounts counts;
        std::set<std::int32_t> serverOnly;
        for (const auto& log : body.logs())
        {
            // An unknown type is skipped before the count below, so it does not enter the
            // statistics; the rest of the request goes on.
            if (!Brix::Common::DataDefinition::Logs::LogType_IsValid(log.log_type()))
            {
                m_logger->error("RpcPublishLogHandler: Received log of unknown type {} [{}] from {}",
                                log.log_type(), log.ShortDebugString(), identity.uuid);
                continue;
            }
            // Collected in a set so that a request with fifty such logs of one type gives one
            // warning that names the type once.
            if (ServerOnlyLogTypes().count(log.log_type()) != 0)
                serverOnly.insert(log.log_type());
            else if (IsLogAccepted(filter, log.log_type(), log.log_severity()))
            {
                accepted.push_back(PrepareReceivedLog(identity.uuid, log));
                acceptedSize += static_cast<std::int64_t>(log.ByteSizeLong());
            }
            // Counts what was received, not what was accepted: logs dropped by the filter,
            // disabled or reserved for the server are included.
            ++counts[log.log_type()];
        }
        if (!serverOnly.empty())
        {
            std::string names;
            for (const auto type : serverOnly)
                names += (names.empty() ? "" : ", ") + Brix::Common::Logs::GetLogTypeName(type);
            m_logger->warn(
                "RpcPublishLogHandler: Refused log types that only the server writes ({}) from computer {}",
                names, identity.uuid);
        }
        m_statistics->ProcessLogReceivedLogsStatistics(&counts);
        {
            // The inner block releases this mutex before the batch mutex is taken, so this handler
            // does not hold the two together.
            std::lock_guard lock(m_disabledLogsMutex);
            m_disabledLogs->ReportDisabledLogs();
        }
        std::lock_guard lock(m_batchMutex);
        for (auto& entry : accepted)
            m_pendingLogs.push_back(std::move(entry));
        // A request whose logs were all dropped still gets a record; without one PersistLogs would
        // never answer the agent.
        PendingPublishRecord record;
        record.requestId = request->GetRequestId();
        // The size covers the accepted logs only, while the count below covers all logs of the
        // request.
        record.size = acceptedSize;
        record.logCount = body.logs_size();
        record.stopwatch.Start();
        m_pendingRequests.push_back(std::move(record));
        // The threshold counts logs, not requests. Below it the logs wait for PersistLogsThread,
        // which bounds the delay by its interval.
        if (m_pendingLogs.size() >= kPersistThreshold)
        {
            m_logger->debug("RpcPublishLogHandler: log queue is full, going to persist");
            PersistLogs();
        }
    }
    catch (const std::exception& error)
    {
        m_logger->error("RpcPublishLogHandler: Failed to process request with error: {}", error.what());
        Rep::PublishLogResponse failed;
        failed.mutable_status()->set_status(Rep::ResponseStatus::INTERNAL_ERROR);
        AnswerPublish(request->GetRequestId(), failed);
    }
}

// Writes the queued logs in one batch and then answers the requests they came from. The order
// matters: an agent may drop its logs once it sees OK, so OK must not go out before WriteEvents
// has returned.
void CReplicationModule::PersistLogs()
{
    std::vector<PendingPublishRecord> records;
    std::vector<Brix::Common::Database::LogEvent> logs;
    {
        // Both lists are taken under one lock, so each record taken belongs to logs that are in
        // this batch or were written before. The swap leaves empty lists behind for the next
        // requests.
        std::lock_guard lock(m_batchMutex);
        records.swap(m_pendingRequests);
        logs.swap(m_pendingLogs);
    }
    std::size_t answered = 0;
    try
    {
        // With no accepted logs the write is left out, but the loop below still answers the
        // waiting requests.
        if (!logs.empty())
        {
            m_logger->debug("PersistLogs: storing {} logs from {} agent requests", logs.size(),
                            records.size());
            m_eventLogWriterMapper->WriteEvents(boost::posix_time::second_clock::universal_time(), logs);
        }
        for (auto& record : records)
        {
            Rep::PublishLogResponse ok;
            ok.mutable_status()->set_status(Rep::ResponseStatus::OK);
            AnswerPublish(record.requestId, ok);
            // Counted right after the answer is sent, before the metrics calls. If one of those
            // throws, the catch block starts behind this record and does not send it a second
            // answer.
            ++answered;
            const auto milliseconds = static_cast<std::uint64_t>(record.stopwatch.ElapsedMilliseconds());
            // Whole kilobytes, rounded down: 1500 bytes count as 1 and 1000 bytes as 0.
            const auto kilobytes = static_cast<std::uint64_t>(record.size / 1024);
            m_monitor->OnReplicationSucceeded(milliseconds, static_cast<std::uint64_t>(record.logCount),
                                              kilobytes);
            m_metrics->OnReplicationSucceeded(milliseconds, static_cast<std::uint64_t>(record.logCount),
                                              kilobytes);
        }
        m_logger->debug("RpcPublishLogHandler finished");
    }
    catch (const std::exception& error)
    {
        // Records already answered OK are not answered a second time.
        for (std::size_t i = answered; i < records.size(); ++i)
        {
            // INTERNAL_ERROR tells the agent that its logs were not taken over. Nothing is put
            // back in the queue here; the logs come again with the agent's next request.
            Rep::PublishLogResponse failed;
            failed.mutable_status()->set_status(Rep::ResponseStatus::INTERNAL_ERROR);
            AnswerPublish(records[i].requestId, failed);
            m_monitor->OnReplicationFailed();
            m_metrics->OnReplicationFailed(ReplicationFailureReason::INTERNAL_ERROR);
        }
        m_logger->error("PersistLogs failed with: {}. {} logs from {} agents will be replicated again.",
                        error.what(), logs.size(), records.size());
    }
}

// Calls PersistLogs once per interval, so that requests below the size threshold are written and
// answered too. It ends through the end flag or when the module is stopping.
void CReplicationModule::PersistLogsThread()
{
    while (true)
    {
        {
            std::unique_lock lock(m_persistMutex);
            // wait_for returns the value of the flag: true ends the loop at once, false means that
            // the interval ran out. A spurious wake-up finds the flag unset and goes on waiting.
            // The lock ends with the block, so setting the flag does not have to wait for a
            // running PersistLogs.
            if (m_persistWake.wait_for(lock, m_persistInterval, [this] { return m_persistEnd; }))
                break;
        }
        // Asked again after the wait, since the module may have begun to stop without the flag
        // being set.
        if (IsStopping())
            break;
        PersistLogs();
    }
    m_logger->debug("PersistLogsThread: finishing");
}

// The request checks of the static-object handlers, whose bodies live in
// their own file.
template bool CReplicationModule::CheckAgentRequest(const char*, const UTCTime&,
                                                    const Rep::GetStaticObjectsRequest&,
                                                    Rep::GetStaticObjectsResponse&, CDeviceIdentity&, bool);
// The template's body is visible in this source file only, so code elsewhere links against these
// instantiations. A handler in another file with a new request type needs one more of them here,
// or linking fails.
template bool CReplicationModule::CheckAgentRequest(const char*, const UTCTime&,
                                                    const Rep::GetStaticObjectsDataRequest&,
                                                    Rep::GetStaticObjectsDataResponse&, CDeviceIdentity&,
                                                    bool);

}  // namespace Brix::Replication
