/*
 * Checks how CResponseLister hands a response to the handler registered under its request id, and
 * how CAsyncMessageProcessor runs queued messages on its own threads. A handler is used up by its
 * first response, while the processor keeps early messages until Start and finishes the queue
 * within Stop.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "kernel/module/ResponseException.h"
#include "kernel/testing/PingMessages.h"
#include "kernel/testing/WaitUntil.h"
#include "network/agentserver/AsyncMessageProcessor.h"
#include "network/agentserver/ResponseLister.h"

namespace
{

using Brix::NetworkGrpc::ServerGrpcVanilla::CAsyncMessageProcessor;
using Brix::NetworkGrpc::ServerGrpcVanilla::CResponseLister;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

MessagePtr Response(std::uint64_t id)
{
    auto response = std::make_shared<Brix::Testing::CPingResponse>();
    response->SetRequestId(id);
    return response;
}

TEST(ResponseListerTest, DeliversOnceToTheLastRegistration)
{
    CResponseLister lister;
    int first = 0;
    int second = 0;
    lister.Register(7, [&](const MessagePtr&) { ++first; });
    // Registering id 7 again replaces the first handler, so the first count stays 0.
    lister.Register(7, [&](const MessagePtr&) { ++second; });
    lister.Dispatch(Response(7));
    lister.Dispatch(Response(7));
    // A message that is no response and a null pointer are both ignored without reaching a
    // handler.
    lister.Dispatch(std::make_shared<Brix::Testing::CPingRequest>());
    lister.Dispatch(nullptr);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(lister.GetCounts(), std::make_pair(std::uint64_t{2}, std::uint64_t{1}));

    bool exceptionSeen = false;
    lister.Register(
        8, [&](const MessagePtr& message)
        { exceptionSeen = dynamic_cast<Brix::Common::Module::CResponseException*>(message.get()); });
    // A response exception is matched by request id like an ordinary response, so a waiting caller
    // also learns of failures.
    auto error = std::make_shared<Brix::Common::Module::CResponseException>();
    error->SetRequestId(8);
    lister.Dispatch(error);
    EXPECT_TRUE(exceptionSeen);

    lister.Register(9, [&](const MessagePtr&) { ADD_FAILURE() << "cleared entry ran"; });
    lister.Clear();
    lister.Dispatch(Response(9));
    EXPECT_EQ(lister.PendingCount(), 0u);
    EXPECT_EQ(lister.GetCounts(), std::make_pair(std::uint64_t{4}, std::uint64_t{2}));
}

TEST(AsyncMessageProcessorTest, RunsQueuedJobsAfterStartAndBeforeStopEnds)
{
    std::atomic<int> runs{0};
    CAsyncMessageProcessor processor(4, [&](const MessagePtr&) { ++runs; });
    processor.ProcessMessage(Response(1));
    // Without Start nothing runs, so this read needs no wait.
    EXPECT_EQ(runs.load(), 0);
    processor.Start();
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return runs.load() == 1; }));
    for (int i = 0; i < 100; ++i)
        processor.ProcessMessage(Response(i));
    processor.Stop();
    // One early job plus the 100 queued just before Stop gives 101, so Stop drops none of them.
    EXPECT_EQ(runs.load(), 101);
}

}  // namespace
