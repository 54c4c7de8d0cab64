/*
 * Checks the queue's metrics holder alone, without a database, by reading values back from a test
 * registry. The holder registers its families when it is made; later updates add to the counters
 * and overwrite the lag, in 32-bit unsigned arithmetic.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "database/logqueue/LogQueueMetrics.h"
#include "database/logqueue/tests/MetricsResource.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogQueueMetrics;
using testing::ThrowsMessage;

TEST(LogQueueMetricsTest, FamiliesAreRegisteredWithoutMembersUntilTheFirstUpdate)
{
    auto resource = std::make_shared<CTestMetricsResource>();
    CLogQueueMetrics metrics(resource);
    EXPECT_TRUE(resource->registry->Collect().empty());
    metrics.RecordReceived(0, 0);
    // Receiving touches two of the three families; the persisted counter appears only with the
    // first RecordPersisted.
    EXPECT_EQ(
        CollectedValues(*resource->registry),
        (std::map<std::string, double>{{"quor_log_queue_received_count", 0}, {"quor_log_queue_lag", 0}}));
    metrics.RecordPersisted(0, 0);
    EXPECT_EQ(CollectedValues(*resource->registry).size(), 3u);
}

TEST(LogQueueMetricsTest, UpdatesWrapModuloTwoToThe32)
{
    auto resource = std::make_shared<CTestMetricsResource>();
    CLogQueueMetrics metrics(resource);
    metrics.RecordReceived(std::numeric_limits<std::int32_t>::max(), 1);
    metrics.RecordReceived(std::numeric_limits<std::int32_t>::max(), 1);
    // The lag is cut to its low 32 bits, so 2^32 + 7 would read as 7; the updates that follow set
    // it to 1 again.
    metrics.RecordReceived(3, (std::int64_t{1} << 32) + 7);
    metrics.RecordPersisted(4, 1);
    metrics.RecordPersisted(-6, 1);
    const auto values = CollectedValues(*resource->registry);
    EXPECT_EQ(values.at("quor_log_queue_received_count"), 1.0);  // 2 * (2^31 - 1) + 3 wraps to 1
    // 4 - 6 = -2, which wraps to 2^32 - 2.
    EXPECT_EQ(values.at("quor_log_queue_persisted_count"), 4294967294.0);
    EXPECT_EQ(values.at("quor_log_queue_lag"), 1.0);
    // Adding a family with the same name, type and labels returns the existing one, so this reads
    // the holder's own gauge.
    auto& lag = resource->registry->AddGaugeFamily<unsigned int>("quor_log_queue_lag", "", {});
    metrics.RecordReceived(0, (std::int64_t{1} << 32) + 7);
    EXPECT_EQ(lag.Add({}).Value(), 7u);
}

TEST(LogQueueMetricsTest, WithoutResourceOrRegistryEveryUpdateDoesNothing)
{
    CLogQueueMetrics none(nullptr);
    none.RecordReceived(5, 5);
    auto resource = std::make_shared<CTestMetricsResource>();
    resource->registry.reset();
    CLogQueueMetrics empty(resource);
    empty.RecordPersisted(5, 5);
}

TEST(LogQueueMetricsTest, AFamilyOfAnotherKindUnderTheNameRefusesTheHolder)
{
    auto resource = std::make_shared<CTestMetricsResource>();
    // The name is taken by a gauge first, so registering the counter under it throws from the
    // constructor.
    resource->registry->AddGaugeFamily<unsigned int>("quor_log_queue_received_count", "", {});
    EXPECT_THAT([&] { CLogQueueMetrics metrics(resource); },
                ThrowsMessage<std::invalid_argument>("Family name already exists with different type"));
}

}  // namespace
}  // namespace Brix::Testing
