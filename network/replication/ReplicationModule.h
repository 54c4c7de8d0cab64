#pragma once

#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Services/OpenXDRIngress/open_xdr_ingress.pb.h"
#include "Services/Replication/rpc_publish_log.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.pb.h"
#include "database/mappers/interfaces/EventLogWriterMapper.h"
#include "infrastructure/logging/Stopwatch.h"
#include "kernel/module/CommonModule.h"
#include "messages/base/RPCRequest.h"
#include "network/replication/DeviceAuthentication.h"
#include "network/replication/interfaces/ReplicationModule.h"

namespace spdlog
{
class logger;
}

namespace Products::Common::Brix::TraceLog
{
class IStatusLogger;
}

namespace Brix::Common::Database
{
class IReplicationIdMapper;
class IReplicationVersionManagerMapper;
}  // namespace Brix::Common::Database

namespace Brix::Common::Replication
{
class CLogFilter;
}

namespace Brix::Common::Request
{
class CExpirationHandler;
}

namespace Brix::Common::Kernel
{
class IPrometheusMetricsResource;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{
class CETLDisabledLogsFilter;
}

namespace Brix::Common::Kernel
{
class IDatabaseResource;
}

namespace Brix::Replication
{

class CReplicationMonitor;
class CReplicationPrometheusMetrics;
class CReplicationRequestProcessor;
class CReplicationStatistics;
class CThrottling;

/// One accepted publish request waiting for its logs to be written.
struct PendingPublishRecord
{
    std::uint64_t requestId = 0;
    std::int64_t size = 0;
    std::int32_t logCount = 0;
    Brix::Common::TraceLog::CStopwatch stopwatch;
};

/// The server side of agent replication: answers the replication calls that
/// the agent-facing server forwards (log publishing, log filter, consistency
/// checks, server information, log ingress) on the request processor's
/// workers, writes published logs in batches into the log intake queue before
/// it answers them, follows the server's performance state and reports its
/// work on the status page and as metric counters.
class CReplicationModule : public IReplicationModule, public Brix::Common::Module::CCommonModule
{
public:
    using Clock = std::function<std::int64_t()>;

    CReplicationModule();
    ~CReplicationModule() override;

    void SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override;
    bool IsStopping() const override;
    std::string GetName() const override { return "CReplicationModule"; }

    /// Mapper type 4 of the database; empty when missing.
    std::shared_ptr<Brix::Common::Database::IReplicationVersionManagerMapper>
    GetReplicationVersionManagerMapper();

    /// The workers for a machine of `hardwareThreads`: half of them from 18
    /// on, else 8.
    static std::int32_t WorkerCount(std::uint32_t hardwareThreads);

    // Agent request handlers: each fills `response` from `request`.
    void RpcGetLogFilterHandler(const Brix::Common::DataDefinition::Common::UTCTime& received,
                                const Brix::Common::Services::Replication::GetLogFilterRequest& request,
                                const Brix::Common::DataDefinition::Network::Connection& peer,
                                Brix::Common::Services::Replication::GetLogFilterResponse& response);
    void RpcCheckReplicationConsistencyHandler(
        const Brix::Common::DataDefinition::Common::UTCTime& received,
        const Brix::Common::Services::Replication::CheckReplicationConsistencyRequest& request,
        const Brix::Common::DataDefinition::Network::Connection& peer,
        Brix::Common::Services::Replication::CheckReplicationConsistencyResponse& response);
    void RpcGetServerInfoHandler(const Brix::Common::DataDefinition::Common::UTCTime& received,
                                 const Brix::Common::Services::ServerInfo::GetServerInfoRequest& request,
                                 const Brix::Common::DataDefinition::Network::Connection& peer,
                                 Brix::Common::Services::ServerInfo::GetServerInfoResponse& response);
    void SendECSLogsHandler(const Brix::Common::DataDefinition::Common::UTCTime& received,
                            const Brix::Common::Microservices::OpenXDRIngress::SendECSLogsRequest& request,
                            const Brix::Common::DataDefinition::Network::Connection& peer,
                            Brix::Common::Microservices::OpenXDRIngress::SendECSLogsResponse& response);
    void SendECSTelemetryLogsHandler(
        const Brix::Common::DataDefinition::Common::UTCTime& received,
        const Brix::Common::Microservices::OpenXDRIngress::SendECSTelemetryLogsRequest& request,
        const Brix::Common::DataDefinition::Network::Connection& peer,
        Brix::Common::Microservices::OpenXDRIngress::SendECSTelemetryLogsResponse& response);
    /// Answers itself, now when refused or later through PersistLogs.
    void RpcPublishLogHandler(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message);
    std::shared_ptr<Brix::Common::Kernel::IMessage> RefreshAgentStateHandler(
        const std::shared_ptr<Brix::Common::Kernel::IMessage>& message);

    /// Whether the filter wants the log and its type is not disabled; the
    /// types that only the server itself writes are never taken from agents.
    bool IsLogAccepted(const Brix::Common::Replication::CLogFilter& filter, std::int32_t type,
                       std::int32_t severity);
    /// Under LIMITED one keyframe suggestion per computer in 1,800 seconds;
    /// under OVERLOADED none.
    bool IsKeyframeSuggestionRefused(const std::string& computer);

    /// Writes the pending logs in one batch and answers their requests.
    void PersistLogs();
    void ProcessPerformanceServerEventMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message);

    /// Replaces the clock of the keyframe limiter (seconds since the epoch).
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    /// Replaces the processor's worker count; before Initialize.
    void SetWorkerCount(std::int32_t workers) { m_workerCount = workers; }
    /// Replaces the filter of disabled log types read at construction.
    void SetDisabledLogsFilter(
        std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CETLDisabledLogsFilter>
            filter)
    {
        m_disabledLogs = std::move(filter);
    }
    /// Replaces the 500-millisecond wait of the persist thread; before Start.
    void SetPersistInterval(std::chrono::milliseconds interval) { m_persistInterval = interval; }

    const std::shared_ptr<CReplicationRequestProcessor>& GetRequestProcessor() const { return m_processor; }
    const std::shared_ptr<CThrottling>& GetThrottling() const { return m_throttling; }

    static constexpr const char* kServerAppId = "com.varn.apps.business.brix.server.linux";
    static constexpr std::size_t kPersistThreshold = 2500;

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;
    void OnStart() override;
    bool OnStop(bool force) override;
    void OnPrepareStop() override;

private:
    void CheckPeerUuid();
    void RegisterHandlers();
    void RegisterFlushStatisticsEvent(std::uint32_t seconds);
    void OnFlushReplicationIds();
    void OnFlushStatistics();
    void OnLogFilterChanged(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message);
    void PersistLogsThread();
    /// The common first steps of an agent handler: false with `status` filled
    /// when the request expired or its token is not valid.
    template <class Request, class Response>
    bool CheckAgentRequest(const char* handler, const Brix::Common::DataDefinition::Common::UTCTime& received,
                           const Request& request, Response& response, CDeviceIdentity& identity,
                           bool refusalAtDebug);
    template <class Request, class Response>
    void WriteIngress(const char* handler, const char* what, const char* topic,
                      const Brix::Common::DataDefinition::Common::UTCTime& received, const Request& request,
                      const google::protobuf::RepeatedPtrField<std::string>& logs,
                      const Brix::Common::DataDefinition::Network::Connection& peer, Response& response,
                      void (CReplicationPrometheusMetrics::*count)(std::uint64_t, std::uint64_t));
    Brix::Common::Database::LogEvent PrepareReceivedLog(
        const std::string& computer, const Brix::Common::DataDefinition::Replication::ReplicationLog& log);
    void AnswerPublish(std::uint64_t requestId,
                       const Brix::Common::Services::Replication::PublishLogResponse& response);
    std::int64_t NowSeconds() const;

    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<CThrottling> m_throttling;
    std::shared_ptr<CReplicationMonitor> m_monitor;
    std::shared_ptr<CReplicationRequestProcessor> m_processor;
    std::shared_ptr<Brix::Common::Database::IReplicationIdMapper> m_replicationIdMapper;
    std::recursive_mutex m_batchMutex;
    boost::thread m_persistThread;
    // Wakes the persist thread at once when the module stops.
    std::mutex m_persistMutex;
    std::condition_variable m_persistWake;
    bool m_persistEnd = false;
    std::vector<PendingPublishRecord> m_pendingRequests;
    std::vector<Brix::Common::Database::LogEvent> m_pendingLogs;
    std::shared_ptr<Brix::Common::Database::IEventLogWriterMapper> m_eventLogWriterMapper;
    std::shared_ptr<Brix::Common::Request::CExpirationHandler> m_expirationHandler;
    std::map<std::string, std::int64_t> m_keyframeLimiter;
    std::mutex m_performanceMutex;
    bool m_limited = false;
    bool m_overloaded = false;
    std::shared_ptr<CReplicationStatistics> m_statistics;
    bool m_initialized = false;
    Brix::Common::Kernel::CResourceCollectionPtr m_resources;
    std::shared_ptr<Brix::Common::Kernel::IDatabaseResource> m_database;
    std::string m_peerId;
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> m_statusLogger;
    std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> m_metricsResource;
    std::shared_ptr<CReplicationPrometheusMetrics> m_metrics;
    std::mutex m_disabledLogsMutex;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CETLDisabledLogsFilter>
        m_disabledLogs;
    Clock m_clock;
    std::int32_t m_workerCount = 0;
    std::chrono::milliseconds m_persistInterval{500};
};

}  // namespace Brix::Replication
