// The ETL metrics in the server's real metrics resource, read in the text
// form that the endpoint serves and from the endpoint itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

#include "database/etl/processing/ETLMetrics.h"
#include "kernel/metrics/TextSerializer.h"
#include "kernel/resources/PrometheusMetricsResource.h"
#include "kernel/testing/MetricsEndpoint.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Kernel::CPrometheusMetricsResource;

// The resource with its endpoint on a free port when `serve` is set.
std::shared_ptr<CPrometheusMetricsResource> MakeResource(bool serve)
{
    // The variable has to be set before the resource is built, as it is removed again right after.
    // Port 0 lets the system choose a free port.
    if (serve)
        setenv("QUOR_PROMETHEUS_PORT", "0", 1);
    else
        unsetenv("QUOR_PROMETHEUS_PORT");
    auto resource = std::make_shared<CPrometheusMetricsResource>(
        std::make_shared<spdlog::logger>("Common", std::make_shared<spdlog::sinks::null_sink_mt>()));
    // The environment belongs to the whole process, so the setting must not reach later tests.
    unsetenv("QUOR_PROMETHEUS_PORT");
    return resource;
}

std::string Text(const prometheus::Registry& registry)
{
    return prometheus::SerializeFamilies(registry.Collect());
}

// Expected text after RecordThreatAndScan. Buckets are cumulative: of the threat times 250 and
// 251, the bound 250 covers one and each higher bound both, and their sum is 501. The scan time
// 10001 exceeds the highest bound, so it appears only under +Inf.
constexpr const char* kThreatAndScan =
    "# TYPE quor_etl_log_count counter\n"
    "quor_etl_log_count{log_type=\"THREAT_EVENT\"} 30\n"
    "quor_etl_log_count{log_type=\"SCAN_EVENT\"} 0\n"
    "# TYPE quor_etl_log_duration_ms histogram\n"
    "quor_etl_log_duration_ms_count{log_type=\"THREAT_EVENT\"} 2\n"
    "quor_etl_log_duration_ms_sum{log_type=\"THREAT_EVENT\"} 501\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"THREAT_EVENT\",le=\"250\"} 1\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"THREAT_EVENT\",le=\"500\"} 2\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"THREAT_EVENT\",le=\"1000\"} 2\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"THREAT_EVENT\",le=\"2000\"} 2\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"THREAT_EVENT\",le=\"5000\"} 2\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"THREAT_EVENT\",le=\"10000\"} 2\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"THREAT_EVENT\",le=\"+Inf\"} 2\n"
    "quor_etl_log_duration_ms_count{log_type=\"SCAN_EVENT\"} 1\n"
    "quor_etl_log_duration_ms_sum{log_type=\"SCAN_EVENT\"} 10001\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"SCAN_EVENT\",le=\"250\"} 0\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"SCAN_EVENT\",le=\"500\"} 0\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"SCAN_EVENT\",le=\"1000\"} 0\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"SCAN_EVENT\",le=\"2000\"} 0\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"SCAN_EVENT\",le=\"5000\"} 0\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"SCAN_EVENT\",le=\"10000\"} 0\n"
    "quor_etl_log_duration_ms_bucket{log_type=\"SCAN_EVENT\",le=\"+Inf\"} 1\n";

// 250 ms falls into the bucket of 250, 251 into the next, 10001 into the
// last; a log type recorded with no rows has its counter at 0.
void RecordThreatAndScan(CETLMetrics& metrics)
{
    // The two threat calls add 30 and 0 rows, so the counter ends at 30 while the histogram counts
    // two observations.
    metrics.Record(93, 250, 30);
    metrics.Record(93, 251, 0);
    metrics.Record(94, 10001, 0);
}

TEST(ETLMetricsTest, CountsAndDurationsPerLogTypeInTheTextForm)
{
    auto resource = MakeResource(false);
    CETLMetrics metrics(resource);
    RecordThreatAndScan(metrics);
    // The order of the children within a family is the registry's; compare
    // line sets, then the families' own order.
    const std::string text = Text(*resource->GetRegistry());
    auto lines = [](const std::string& body)
    {
        // A multiset keeps repeated lines, so a line written twice by mistake would make the
        // comparison fail.
        std::multiset<std::string> set;
        std::size_t start = 0;
        // Each round takes the text up to the next newline and goes on behind it. Text after the
        // last newline would be left out; the expected text ends with one.
        for (std::size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
            set.insert(body.substr(start, end - start));
        return set;
    };
    EXPECT_EQ(lines(text), lines(kThreatAndScan));
    // Comparing line sets ignores order, so the order of the two families is checked separately
    // here.
    EXPECT_LT(text.find("# TYPE quor_etl_log_count counter"), text.find("# TYPE quor_etl_log_duration_ms"));
}

TEST(ETLMetricsTest, TheEndpointServesTheRecordedMetrics)
{
    auto resource = MakeResource(true);
    // The port is 0 without a running endpoint, and the requests below would have nothing to
    // reach.
    ASSERT_NE(resource->GetPort(), 0);
    CETLMetrics metrics(resource);
    RecordThreatAndScan(metrics);
    // Nothing is recorded between the two reads, so the endpoint's answer must equal the
    // registry's text exactly.
    EXPECT_EQ(Brix::Testing::GetMetricsText(resource->GetPort()), Text(*resource->GetRegistry()));
    // Looks for one known line as well, since two empty texts would also be equal.
    EXPECT_NE(Brix::Testing::GetMetricsText(resource->GetPort())
                  .find("quor_etl_log_duration_ms_bucket{log_type=\"SCAN_EVENT\",le=\"+Inf\"} 1\n"),
              std::string::npos);
}

TEST(ETLMetricsTest, ASecondMapperSharesTheFamilies)
{
    auto resource = MakeResource(false);
    CETLMetrics first(resource);
    // The second construction finds both families already registered with the same kind and labels
    // and takes them instead of failing.
    CETLMetrics second(resource);
    first.Record(93, 1, 2);
    second.Record(93, 1, 3);
    // 2 rows from the first object and 3 from the second meet in one counter, giving 5.
    EXPECT_NE(Text(*resource->GetRegistry()).find("quor_etl_log_count{log_type=\"THREAT_EVENT\"} 5\n"),
              std::string::npos);
}

TEST(ETLMetricsTest, WithoutRegistryNothingIsRecordedAndAForeignFamilyFailsTheConstruction)
{
    // A null resource is allowed: the family pointers stay null and Record returns at once.
    CETLMetrics none(nullptr);
    none.Record(93, 10, 1);

    auto resource = MakeResource(false);
    // A gauge takes the counter's name first, so the constructor already fails at its first
    // family.
    resource->GetRegistry()->AddGaugeFamily("quor_etl_log_count", "", {});
    // The object is built inside the lambda because the exception comes from the constructor. The
    // message is compared in full, so a changed registry text breaks this test.
    EXPECT_THAT(
        [&] { CETLMetrics metrics(resource); },
        testing::ThrowsMessage<std::invalid_argument>("Family name already exists with different type"));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
