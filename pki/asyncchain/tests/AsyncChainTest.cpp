/*
 * Runs chains of requests against a responder module over a real message bus and checks the order
 * of steps, the handling of failures and when the manager lets go of a chain. The manager's send
 * function notes each message's type and puts it on the bus; the responder's answers collect in an
 * inbox. Nothing reaches a chain until the test thread takes the next message from that inbox and
 * passes it to OnResponse, so step handlers run inside that call and their exceptions surface
 * there. Each test therefore builds a chain, starts it, and then delivers as many messages as it
 * expects.
 */
#include "pki/asyncchain/AsyncChainManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/logs/SymbolContainer.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/ResponseException.h"
#include "kernel/testing/TestMessages.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::Common::Library::AsynchronousChain
{
namespace
{

using Brix::Testing::CPingRequest;
using Brix::Testing::CPingResponse;
using Brix::Testing::CTestModule;
using Common::Message::Logs::CEventLogReceived;
using testing::ElementsAre;
using testing::ThrowsMessage;

// The requesting module's inbox: what the bus delivers, taken in order by
// the test thread once it has arrived.
class CInbox : public Brix::Testing::CRecordingSubscriber
{
public:
    // Waits for a message beyond those already taken, because the answer may arrive only after the
    // test has asked for it.
    Kernel::IMessagePtr Take()
    {
        // A timed-out wait records a failure but does not leave the function, so the at() below is
        // still reached.
        EXPECT_TRUE(Brix::Testing::WaitUntil([this] { return Messages().size() > m_taken; }));
        return Messages().at(m_taken++);
    }

private:
    // Index of the next message to hand out. Taken messages stay in the recording, so this count
    // alone marks the progress.
    size_t m_taken = 0;
};

// The id ties the answer to its step, so requests of one chain need different ids. The flag marks
// the request as one whose reply is awaited.
std::shared_ptr<CPingRequest> MakeRequest(std::uint64_t id, int value)
{
    auto request = std::make_shared<CPingRequest>(value);
    request->SetRequestId(id);
    request->SetReplyAwaited(true);
    return request;
}

// The response must be a CPingResponse, since the cast's result is dereferenced directly.
int ValueOf(const CAsyncChain::ResponsePtr& response)
{
    return std::dynamic_pointer_cast<CPingResponse>(response)->GetValue();
}

class AsyncChainTest : public testing::Test
{
protected:
    AsyncChainTest()
    {
        // The responder answers value + 1 and fails for negative values.
        responder.pingHandlers[Brix::Testing::kPingRequestType] =
            [](const std::shared_ptr<CPingRequest>& request)
        {
            // A negative value is how a test asks for a failure: the exception comes back to the
            // inbox as a response of its own.
            if (request->GetValue() < 0)
                throw Database::CDatabaseException("table is gone");
            return std::make_shared<CPingResponse>(request->GetValue() + 1);
        };
        responder.Initialize(resources.collection);
        responder.Start();
        // Exception responses and event log messages go to the same inbox as normal answers, so a
        // test takes them in the order of their arrival.
        for (const auto type : {Brix::Testing::kPingResponseType, Kernel::MT_ResponseException,
                                CEventLogReceived::GetClassType()})
            resources.bus->Subscribe(inbox, type);
        manager.SetSendFunction(
            [this](const Kernel::IMessagePtr& message)
            {
                sent.push_back(message->GetType());
                resources.bus->SendMessage(message, nullptr);
            });
    }

    // Hands the next delivered message to the manager, as the module's
    // response handler does.
    void DeliverNext() { manager.OnResponse(inbox->Take()); }

    // Declared first and so destroyed last, after the responder and the manager that work with its
    // bus.
    Brix::Testing::TestResources resources;
    CTestModule responder{"CResponderModule"};
    std::shared_ptr<CInbox> inbox = std::make_shared<CInbox>();
    CAsyncChainManager manager;
    std::vector<Kernel::MessageType> sent;
};

// Requests go out as 1, 3, 2: the step inserted by the first handler overtakes the one queued
// before it. With the responder adding one, the values 10, 30 and 20 come back as 11, 31 and 21.
TEST_F(AsyncChainTest, StepsRunInOrderOnARealBus)
{
    std::vector<std::string> trace;
    auto chain = manager.CreateChain();
    chain->AddStep(MakeRequest(1, 10),
                   [&](CAsyncChain& self, const CAsyncChain::ResponsePtr& response)
                   {
                       trace.push_back("first " + std::to_string(ValueOf(response)));
                       // A follow-up request runs before the remaining steps.
                       self.AddStepFront(
                           MakeRequest(3, 30), [&](CAsyncChain&, const CAsyncChain::ResponsePtr& inserted)
                           { trace.push_back("inserted " + std::to_string(ValueOf(inserted))); });
                   });
    chain->AddStep(MakeRequest(2, 20), [&](CAsyncChain&, const CAsyncChain::ResponsePtr& response)
                   { trace.push_back("second " + std::to_string(ValueOf(response))); });
    chain->SetOnFinished([&](CAsyncChain&) { trace.push_back("finished"); }, false);
    // With true, a handler that is already set stays in place, which is why "replaced" must not
    // appear in the trace below.
    chain->SetOnFinished([&](CAsyncChain&) { trace.push_back("replaced"); }, true);
    chain->Start();
    EXPECT_THAT([&] { chain->Start(); }, ThrowsMessage<std::runtime_error>("Cannot start the chain twice"));

    // An answer to no chain's first step changes nothing.
    manager.OnResponse(std::make_shared<CPingResponse>(99));
    // Id 2 belongs to the waiting second step, not to the first one. Both steps must still be
    // counted afterwards, the first included although its request is already out.
    auto stray = std::make_shared<CPingResponse>(0);
    stray->SetRequestId(2);
    manager.OnResponse(stray);
    EXPECT_EQ(chain->StepCount(), 2u);

    for (int i = 0; i < 3; ++i)
        DeliverNext();
    EXPECT_THAT(trace, ElementsAre("first 11", "inserted 31", "second 21", "finished"));
    EXPECT_EQ(manager.ChainCount(), 0u) << "a finished chain is dropped";
    // Two requests from the steps added up front and one from the inserted step.
    EXPECT_EQ(sent.size(), 3u);
}

// The value -1 makes the responder throw. The step handler turns that response into an event, and
// OnResponse then rethrows the original exception type with its text, without calling the finish
// handler.
TEST_F(AsyncChainTest, FailedStepSendsTheTaskFailureEventAndRethrows)
{
    auto task = std::make_shared<CServerTaskRecord>(
        CServerTaskRecord{"00000000-0000-0000-7005-000000000001", "00000000-0000-0000-7006-000000000002",
                          "0ba1cd73-1b64-4d2b-9e5f-7a0e6f3e2d11"});
    auto chain = manager.CreateChain();
    chain->AddStep(MakeRequest(7, -1), [&](CAsyncChain& self, const CAsyncChain::ResponsePtr& response)
                   { self.ReportStepFailure("Report generation", task, response, 0x10000000c); });
    bool finished = false;
    chain->SetOnFinished([&](CAsyncChain&) { finished = true; }, true);
    chain->Start();

    EXPECT_THAT([&] { DeliverNext(); }, ThrowsMessage<Database::CDatabaseException>("table is gone"));
    EXPECT_FALSE(finished);
    EXPECT_EQ(manager.ChainCount(), 0u) << "a failed chain is dropped";

    // The exception response was the first message in the inbox and the reported event is the
    // second.
    const auto event = std::dynamic_pointer_cast<CEventLogReceived>(inbox->Take());
    // A fatal check, because the lines below dereference the event.
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetSymbolType(), 47);
    const auto& symbols = *event->GetSymbolContainer();
    EXPECT_EQ(symbols.GetResourceId(885), 0x100000008);
    // The step text given to ReportStepFailure and the exception's message travel as separate
    // symbols.
    EXPECT_EQ(symbols.GetString(873), "Report generation");
    EXPECT_EQ(symbols.GetString(2914), "table is gone");
    EXPECT_EQ(symbols.GetInt64(886), 40);
    EXPECT_EQ(symbols.GetInt64(879), 4);
    EXPECT_EQ(symbols.GetInt64(881), 1);
}

// The report is tied to exception responses: with an ordinary answer the call sends nothing, so a
// handler may call it without looking at the response first.
TEST_F(AsyncChainTest, ReportStepFailureIgnoresNormalResponses)
{
    auto chain = manager.CreateChain();
    chain->ReportStepFailure("text", std::make_shared<CServerTaskRecord>(),
                             std::make_shared<CPingResponse>(1), 5);
    EXPECT_TRUE(sent.empty());
}

// An exception thrown by the handler itself, here a std::invalid_argument, leaves OnResponse as a
// CInterModuleExceptionDefault with the same text, and the chain is dropped as for a failed
// request.
TEST_F(AsyncChainTest, HandlerFailureBecomesTheStepError)
{
    auto chain = manager.CreateChain();
    chain->AddStep(MakeRequest(4, 1), [](CAsyncChain&, const CAsyncChain::ResponsePtr&)
                   { throw std::invalid_argument("bad answer"); });
    chain->Start();
    EXPECT_THAT([&] { DeliverNext(); }, ThrowsMessage<Module::CInterModuleExceptionDefault>("bad answer"));
    EXPECT_EQ(manager.ChainCount(), 0u);
}

// Start calls the finish handler itself when there is nothing to send. Chains are dropped while a
// response is handled, and none arrives here, so the count stays at one.
TEST_F(AsyncChainTest, ChainWithoutStepsFinishesAtOnceAndStaysRegistered)
{
    auto chain = manager.CreateChain();
    int finished = 0;
    chain->SetOnFinished([&](CAsyncChain&) { ++finished; }, true);
    chain->Start();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(manager.ChainCount(), 1u);
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace Brix::Common::Library::AsynchronousChain
