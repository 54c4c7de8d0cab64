/*
 * Drives the bouncer made by MakeStaticObjectsBouncer through a counter manager and a hand-moved
 * clock. A ticket refused to either dependent request makes the manager refuse the root request
 * too, until more than five seconds have passed. The test ends by destroying the bouncer and
 * showing that the two types no longer affect each other.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "network/agentserver/RequestBouncerInterceptor.h"

namespace
{

using namespace Brix::NetworkGrpc::ServerGrpcVanilla;
using Brix::NetworkGrpc::Server::CRequestCounterManager;

constexpr char kStaticObjects[] = "Brix.Common.Services.Replication.GetStaticObjectsRequest";
constexpr char kStaticObjectsData[] = "Brix.Common.Services.Replication.GetStaticObjectsDataRequest";
constexpr char kPublishLog[] = "Brix.Common.Services.Replication.PublishLogRequest";

TEST(RequestBouncerTest, RefusedDependentTicketBouncesTheRootForFiveSeconds)
{
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto manager = std::make_shared<CRequestCounterManager>(1);
    auto bouncer = MakeStaticObjectsBouncer(manager, [&] { return now; });
    EXPECT_NE(manager->GetTicket(kStaticObjects), nullptr);

    for (const auto* dependent : {kPublishLog, kStaticObjectsData})
    {
        SCOPED_TRACE(dependent);
        // Keeping this ticket uses up the manager's limit of 1, so the next request for the same
        // type is refused. It is released when the pass ends, leaving the second dependent a free
        // start.
        auto held = manager->GetTicket(dependent);
        ASSERT_NE(held, nullptr);
        EXPECT_NE(manager->GetTicket(kStaticObjects), nullptr) << "a granted ticket starts no bounce";
        EXPECT_EQ(manager->GetTicket(dependent), nullptr);
        EXPECT_EQ(manager->GetTicket(kStaticObjects), nullptr);
        now += std::chrono::seconds(5);
        EXPECT_EQ(manager->GetTicket(kStaticObjects), nullptr) << "the fifth second still bounces";
        now += std::chrono::milliseconds(1);
        EXPECT_NE(manager->GetTicket(kStaticObjects), nullptr);
    }

    // Gone with its hooks.
    bouncer.reset();
    auto held = manager->GetTicket(kPublishLog);
    EXPECT_EQ(manager->GetTicket(kPublishLog), nullptr);
    EXPECT_NE(manager->GetTicket(kStaticObjects), nullptr);
}

}  // namespace
