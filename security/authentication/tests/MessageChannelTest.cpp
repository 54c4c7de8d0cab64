/*
 * Checks how a message channel behaves before and after it is closed, using two real test modules
 * on one set of resources. A ping travels from the channel through the sender's SendMessage to the
 * responder, and the reply comes back through the sender's reply processor. Closing changes two
 * things: failures of the responder are returned as responses instead of thrown, and one-way
 * messages are no longer posted. Requests are still sent and answered.
 */
#include "security/authentication/MessageChannel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "kernel/module/InterModuleException.h"
#include "kernel/module/ResponseException.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"

namespace Brix::Testing
{
namespace
{

using Brix::Authentication::Server::CMessageChannel;
using Brix::Common::Module::CInterModuleExceptionDefault;
using Brix::Common::Module::CResponse;
using Brix::Common::Module::CResponseException;

// A ping of this value makes the responder throw.
constexpr int kThrow = -1;

// A responder answering pings and receiving notices, and a sender whose
// reply processor the channel uses.
class MessageChannelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        responder = std::make_shared<CTestModule>("Responder");
        // Doubles the value, so a reply can be told from an echo of the request.
        responder->pingHandlers[kPingRequestType] = [](const std::shared_ptr<CPingRequest>& request)
        {
            if (request->GetValue() == kThrow)
                throw std::runtime_error("the responder failed");
            return std::make_shared<CPingResponse>(request->GetValue() * 2, "Responder");
        };
        responder->noticeHandler = [this](const std::shared_ptr<CNotice>&) { ++notices; };
        sender = std::make_shared<CTestModule>("Sender");
        // Set before Initialize, so that the sender knows its response type by the time it is
        // connected. Both modules are initialised before either one starts.
        sender->responseTypes = {kPingResponseType};
        responder->Initialize(resources.collection);
        sender->Initialize(resources.collection);
        responder->Start();
        sender->Start();
        channel =
            std::make_shared<CMessageChannel>([this](const auto& message) { sender->SendMessage(message); },
                                              nullptr, sender->GetReplyProcessor());
    }
    void TearDown() override
    {
        StopAndRelease(sender);
        StopAndRelease(responder);
    }

    std::shared_ptr<CResponse> Ping(int value)
    {
        return channel->SendRequest(std::make_shared<CPingRequest>(value));
    }

    TestResources resources;
    std::shared_ptr<CTestModule> responder;
    std::shared_ptr<CTestModule> sender;
    std::shared_ptr<CMessageChannel> channel;
    std::atomic<int> notices{0};
};

// 21 comes back as 42. The responder's std::runtime_error does not arrive as such: the caller gets
// an inter-module exception.
TEST_F(MessageChannelTest, OpenChannelReturnsResponsesAndRaisesTheRespondersException)
{
    const auto answer = std::dynamic_pointer_cast<CPingResponse>(Ping(21));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetValue(), 42);

    EXPECT_THROW(Ping(kThrow), CInterModuleExceptionDefault);
}

// 4 still comes back as 8 after closing. A caller must now look at the type of the response,
// because a failure no longer interrupts it.
TEST_F(MessageChannelTest, ClosedChannelStillSendsRequestsAndReturnsErrorResponses)
{
    channel->Close();
    const auto answer = std::dynamic_pointer_cast<CPingResponse>(Ping(4));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetValue(), 8);

    const auto failure = Ping(kThrow);
    EXPECT_EQ(failure->GetType(), Brix::Common::Kernel::MT_ResponseException);
    EXPECT_NE(std::dynamic_pointer_cast<CResponseException>(failure), nullptr);
}

TEST_F(MessageChannelTest, ClosedChannelPostsNothing)
{
    int posted = 0;
    // Counts calls instead of sending, so the test sees directly whether the channel invoked its
    // posting function.
    CMessageChannel counting([&](const auto&) { ++posted; }, nullptr, sender->GetReplyProcessor());
    counting.Send(std::make_shared<CNotice>());
    EXPECT_EQ(posted, 1);
    counting.Close();
    counting.Send(std::make_shared<CNotice>());
    EXPECT_EQ(posted, 1);
}

// An open channel does not swallow what the posting function throws, so the sender of a one-way
// message learns that it was not posted.
TEST_F(MessageChannelTest, PostingFailureReachesTheCaller)
{
    CMessageChannel failing([](const auto&) { throw std::runtime_error("No module is subscribed"); }, nullptr,
                            sender->GetReplyProcessor());
    EXPECT_THROW(failing.Send(std::make_shared<CNotice>()), std::runtime_error);
}

}  // namespace
}  // namespace Brix::Testing
