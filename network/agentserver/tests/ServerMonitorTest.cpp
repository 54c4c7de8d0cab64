// The endpoint's call statistics: the report text, the sliding window on a
// test clock, the network quality event of a period and the metric
// counters.
#include <gtest/gtest.h>

#include "database/logs/LogTypeColumns.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/metrics/Registry.h"
#include "kernel/metrics/TextSerializer.h"
#include "kernel/resources/PrometheusMetricsResource.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/StatusCapture.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "messages/logs/EventLogReceived.h"
#include "network/agentserver/ModuleProxy.h"
#include "network/agentserver/ServerMonitor.h"
#include "network/grpc-framework/FrameworkLog.h"

namespace
{

namespace Vanilla = Brix::NetworkGrpc::ServerGrpcVanilla;
namespace Qos = Brix::Common::Logs::LogTypeColumns::QOS_NETWORK_EVENT;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;
using Clock = std::chrono::steady_clock;

// The monitor's side of the proxy: what it posts.
class CPostedMessages : public Vanilla::IModuleProxy
{
public:
    // Keeps messages in the order they were posted, so the newest is at the back.
    void SendMessage(const MessagePtr& message) override { posted.push_back(message); }
    std::uint64_t NewRequestId() override { return 0; }
    void RegisterResponseHandler(std::uint64_t, ResponseHandler) override {}
    void WithdrawResponseHandler(std::uint64_t) override {}
    // The getters return null and the handler methods do nothing: flushing statistics in these
    // tests needs no more from the proxy than posting.
    std::shared_ptr<Brix::NetworkGrpc::Server::IRequestCounterManager> GetRequestCounterManager() override
    {
        return nullptr;
    }
    std::shared_ptr<Vanilla::CServerMonitor> GetServerMonitor() override { return nullptr; }
    std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> GetServerConfiguration() override
    {
        return nullptr;
    }

    std::vector<MessagePtr> posted;
};

// Gives the monitor a clock that the test moves by hand and captures its three outputs: status
// text in m_status, posted events in m_proxy and counters in m_metrics.
class ServerMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { Brix::Common::TraceLog::LoggersModuleState::SetLogger(m_status); }
    void TearDown() override
    {
        Brix::Common::TraceLog::LoggersModuleState::SetLogger(
            std::make_shared<Products::Common::Brix::TraceLog::CNullStatusLogger>());
    }

    // Closes a period and returns the event it posted. Reading the back element requires that the
    // flush posted something; the result is null if that message is of another type. The map size
    // comes out in the event as the number of simultaneous connections.
    std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> Flush(std::uint64_t mapSize = 0)
    {
        m_monitor.FlushStatistics(m_proxy, mapSize);
        return std::dynamic_pointer_cast<Brix::Common::Message::Logs::CEventLogReceived>(
            m_proxy.posted.back());
    }

    Brix::Testing::CLogCapture m_log;
    std::shared_ptr<Brix::Testing::CStatusCapture> m_status =
        std::make_shared<Brix::Testing::CStatusCapture>();
    std::shared_ptr<Brix::Kernel::CPrometheusMetricsResource> m_metrics =
        std::make_shared<Brix::Kernel::CPrometheusMetricsResource>(
            Brix::Microservices::Grpc::GetGrpcLogger());
    // Starts far from the clock's zero point, so looking back over the 120-minute window stays
    // within positive times. It is declared before m_monitor because members are initialized in
    // order and the monitor's clock function reads it.
    Clock::time_point m_now = Clock::time_point() + std::chrono::hours(1000);
    Vanilla::CServerMonitor m_monitor{Brix::Testing::kInstanceId, 120, m_metrics, [this] { return m_now; }};
    CPostedMessages m_proxy;
};

TEST_F(ServerMonitorTest, TheReportWritesEachNameWithTheAveragesAndMegabytesItHas)
{
    const auto heading = std::string("Grpc server statistics per 120 minute(s): ");
    EXPECT_EQ(m_monitor.ReportText({}), heading);

    const struct
    {
        const char* name;
        // The values are positional: success time and count, failure time and count, rejections,
        // bytes sent, bytes received. Averages are time divided by count, so 60 over 3 gives 20ms
        // and 5 over 2 gives 2.5ms. Megabytes are bytes divided by 1048576, so 1572864 gives 1.5.
        Vanilla::MessageStatistics statistics;
        std::string text;
    } cases[] = {
        {"RpcPublishLogRequest",
         {60, 3, 0, 0, 0, 0, 1572864},
         "\nMessage RpcPublishLogRequest: Success count: 3 | Success average time: 20ms | Data sent (MB): 0 "
         "| "
         "Data received (MB): 1.5"},
        {"RpcGetStaticObjectsRequest",
         {0, 0, 0, 0, 4, 0, 1000},
         "\nMessage RpcGetStaticObjectsRequest: Success count: 0 | Rejected count: 4 | Data sent (MB): 0 | "
         "Data "
         "received (MB): 0.000953674"},
        {"RpcGetLogFilterRequest",
         {0, 0, 5, 2, 0, 1500000ULL * 1048576ULL, 0},
         "\nMessage RpcGetLogFilterRequest: Success count: 0 | Failed count: 2 | Failed average time: 2.5ms "
         "| Data "
         "sent (MB): 1.5e+06 | Data received (MB): 0"},
    };
    // The success count is written even at 0, but an average needs a count above zero, and the
    // failed and rejected parts are left out when they have none. Numbers have six significant
    // digits, so 1500000 megabytes appear as 1.5e+06.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_monitor.ReportText({{c.name, c.statistics}}), heading + c.text);
    }
}

TEST_F(ServerMonitorTest, RecordsLeaveTheWindowOnlyWhenOlderThanItsLength)
{
    m_monitor.OnRequestSucceeded("RpcPublishLogRequest", 10);
    m_monitor.OnDataReceived("RpcPublishLogRequest", 1572864);
    m_monitor.OnRequestRejected("RpcPublishLogRequest");
    m_monitor.OnDataSent("RpcPublishLogRequest", 0);
    // The posted event covers what was recorded since the previous flush, here the four records
    // above.
    auto event = Flush(7);
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->IsReadOnly());
    const auto symbols = event->GetSymbolContainer();
    EXPECT_EQ(symbols->GetInt64(Qos::Severity), 1);
    EXPECT_EQ(symbols->GetInt64(Qos::SimultaneousConnectionsCount), 7);
    // The event holds whole megabytes: 1572864 bytes are 1.5 MB and become 1, while the text
    // report keeps the fraction.
    EXPECT_EQ(symbols->GetInt64(Qos::MegaBytesReceived), 1);
    EXPECT_EQ(symbols->GetInt64(Qos::MegaBytesSent), 0);
    EXPECT_EQ(symbols->GetInt64(Qos::OSLevelRejectedConnectionsCount), 1);
    EXPECT_EQ(symbols->GetResourceId(Qos::Product), 0x0710000000000224LL);
    EXPECT_NE(m_status->Entry("Grpc server statistics").find("Success count: 1 | Success average time: 10ms"),
              std::string::npos);

    // The period that follows had no calls.
    m_now += std::chrono::minutes(1);
    // The rejection was counted in the event before, so it must not appear again, although it is
    // still inside the 120-minute window of the report.
    EXPECT_EQ(Flush()->GetSymbolContainer()->GetInt64(Qos::OSLevelRejectedConnectionsCount), 0);

    // The first snapshot was made at the first record, 120 minutes before:
    // it stays at exactly the window length and leaves one tick later.
    m_now += std::chrono::minutes(119);
    Flush();
    EXPECT_EQ(m_monitor.GetTotals().at("RpcPublishLogRequest").successCount, 1u);
    // The smallest step beyond 120 minutes is enough, which pins the comparison as strictly older
    // than the window length.
    m_now += std::chrono::nanoseconds(1);
    Flush();
    // The name keeps its entry after its records have left, with the counts back at zero; at()
    // would throw if the entry were gone.
    const auto totals = m_monitor.GetTotals().at("RpcPublishLogRequest");
    EXPECT_EQ(totals.successCount, 0u);
    EXPECT_EQ(totals.bytesReceived, 0u);
    EXPECT_EQ(
        m_status->Entry("Grpc server statistics"),
        "Grpc server statistics per 120 minute(s): \nMessage RpcPublishLogRequest: Success count: 0 | Data "
        "sent (MB): 0 | Data received (MB): 0");
}

TEST_F(ServerMonitorTest, EventsAndTotalsReachTheSevenCounterFamilies)
{
    // A record of zero bytes is accepted and leaves the received total at the 300 of the next
    // line.
    m_monitor.OnDataReceived("RpcPublishLogRequest", 0);
    m_monitor.OnDataReceived("RpcPublishLogRequest", 300);
    m_monitor.OnDataSent("RpcPublishLogRequest", 40);
    m_monitor.OnRequestSucceeded("RpcPublishLogRequest", 1);
    m_monitor.OnRequestSucceeded("RpcGetLogFilterRequest", 1);
    m_monitor.OnRequestFailed("RpcPublishLogRequest", 1);
    m_monitor.OnRequestRejected("RpcPublishLogRequest");
    // These are running totals, not increments. The counters grow by the difference from the last
    // report: requests by 5, 0 and 4 to reach 9, responses by 3, 0 and 5 to reach 8.
    m_monitor.ReportRequestCounts(5, 3);
    m_monitor.ReportRequestCounts(5, 3);
    m_monitor.ReportRequestCounts(9, 8);
    const std::string text = prometheus::SerializeFamilies(m_metrics->GetRegistry()->Collect());
    // Successes are split by message name through a label, whereas failures and rejections are one
    // number over all names.
    for (const char* line :
         {"quor_monitor_grpc_bytes_recieved 300", "quor_monitor_grpc_bytes_sent 40",
          "quor_monitor_grpc_request_succeeded_count{name=\"RpcPublishLogRequest\"} 1",
          "quor_monitor_grpc_request_succeeded_count{name=\"RpcGetLogFilterRequest\"} 1",
          "quor_monitor_grpc_request_failed_count 1", "quor_monitor_grpc_request_rejected_count 1",
          "quor_monitor_grpc_request_count 9", "quor_monitor_grpc_response_count 8"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // A second monitor of the process shares the families.
    Vanilla::CServerMonitor second(Brix::Testing::kInstanceId, 120, m_metrics);
    // Adds to the same counter as the first monitor, so one failure from each gives 2.
    second.OnRequestFailed("RpcPublishLogRequest", 1);
    EXPECT_NE(prometheus::SerializeFamilies(m_metrics->GetRegistry()->Collect())
                  .find("quor_monitor_grpc_request_failed_count 2"),
              std::string::npos);
}

TEST_F(ServerMonitorTest, WithoutMetricsTheStatisticsStillWork)
{
    // With a null metrics resource the counters are skipped, but the status entries and the posted
    // event must still come out.
    Vanilla::CServerMonitor monitor(Brix::Testing::kInstanceId, 120, nullptr);
    monitor.OnRequestSucceeded("RpcPublishLogRequest", 4);
    monitor.ReportRequestCounts(1, 1);
    monitor.LogRequestMapSize(3);
    monitor.FlushStatistics(m_proxy, 3);
    EXPECT_EQ(m_status->Entry("Grpc server request map size"), "3");
    EXPECT_EQ(m_proxy.posted.size(), 1u);
    // The fixture's own monitor holds this registry but has recorded nothing, so an empty result
    // shows that the calls above did not reach it.
    EXPECT_TRUE(m_metrics->GetRegistry()->Collect().empty());
}

}  // namespace
