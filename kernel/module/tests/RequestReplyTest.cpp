/*
 * Tests how a request finds its handler and how the answer finds its way back to the waiting
 * sender. Most tests set handlers on two modules, start both over one bus, send a request and
 * check the answer, the error or the number of requests still pending. Others put a bare
 * subscriber on the bus in place of a module, to leave a request unanswered or to answer it on the
 * sender's own thread. The last ones look at when a response bypasses the inbox queue and when it
 * has to wait there.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>
#include <chrono>
#include <thread>

#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/module/MessageSendRecieveTimeoutException.h"
#include "kernel/module/ReplyProcessor.h"
#include "kernel/module/ResponseException.h"
#include "kernel/module/Subscriber.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/testing/Countdown.h"
#include "kernel/testing/Event.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "kernel/testing/WaitUntil.h"

namespace Brix::Testing
{
using namespace Brix::Common::Module;
namespace Kernel = Brix::Common::Kernel;

namespace
{

using ::testing::HasSubstr;

// An inbox that swallows whatever it gets: a module that never answers.
class CSilentSubscriber : public Kernel::ISubscriber
{
public:
    // Stores the message before setting the event, so whoever has waited on Received finds the
    // request through First.
    void Deliver(const Kernel::IMessagePtr& message, const Kernel::CUserContextPtr&) override
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back(message);
        m_event.Set();
    }
    // Reports empty although messages are kept, so this subscriber does not present itself as
    // holding queued work.
    bool IsEmpty() const override { return true; }
    void ForEach(const Visitor&) const override {}
    // Needs a message to have arrived, since at(0) throws on an empty list. The result is null if
    // that message is not a request.
    std::shared_ptr<CRequest> First()
    {
        std::lock_guard lock(m_mutex);
        return std::dynamic_pointer_cast<CRequest>(m_received.at(0));
    }
    CEvent& Received() { return m_event; }

private:
    std::mutex m_mutex;
    std::vector<Kernel::IMessagePtr> m_received;
    CEvent m_event;
};

class RequestReplyTest : public ::testing::Test
{
protected:
    // Call this after setting handlers and response types, which the modules read when they are
    // initialized. Both are initialized before either one starts.
    void StartAll()
    {
        for (auto* module : {&requester, &responder})
        {
            module->Initialize(resources.collection);
        }
        requester.Start();
        responder.Start();
    }

    // Declared before the modules and therefore destroyed after them, since each module's
    // destructor still performs a forced stop.
    TestResources resources;
    CTestModule requester{"CRequesterModule"};
    CTestModule responder{"CResponderModule"};
};

TEST_F(RequestReplyTest, RequestIsAnsweredByTheOtherModulesHandler)
{
    // Without a response type the requester would not be subscribed for the answer.
    requester.responseTypes = {kPingResponseType};
    responder.pingHandlers[kPingRequestType] = [this](const std::shared_ptr<CPingRequest>& request)
    { return std::make_shared<CPingResponse>(request->GetValue() + 1, responder.GetName()); };
    StartAll();

    auto request = std::make_shared<CPingRequest>(41);
    // The answer is 41 + 1 = 42, computed in the responder's handler. The second argument is the
    // time-out in seconds.
    auto response = requester.SendRequestAs<CPingResponse>(request, 5);

    EXPECT_EQ(response->GetValue(), 42);
    EXPECT_EQ(response->GetFrom(), "CResponderModule");
    // The handler sets no identifier, so the reply path must have copied it from the request. It
    // is what ties an answer to its sender.
    EXPECT_EQ(response->GetRequestId(), request->GetRequestId());
    EXPECT_TRUE(request->IsReplyAwaited());
    // A finished exchange must leave no pending entry behind.
    EXPECT_EQ(requester.GetReplyProcessor()->PendingCount(), 0u);
}

TEST_F(RequestReplyTest, NoAnswerInTimeFailsWithTheTimeoutTextAndALateReplyIsDropped)
{
    requester.responseTypes = {kPingResponseType};
    StartAll();
    auto silent = std::make_shared<CSilentSubscriber>();
    // The request needs a subscriber here. With none, sending fails at once with a different error
    // and no time-out is reached.
    resources.bus->Subscribe(silent, kPingRequestType);

    auto request = std::make_shared<CPingRequest>(1);
    const auto started = std::chrono::steady_clock::now();
    try
    {
        requester.SendRequest(request, 1);
        FAIL() << "no time-out";
    }
    catch (const CMessageSendRecieveTimeoutException& e)
    {
        // The identifier is assigned while sending, so the expected text can only be built
        // afterwards.
        EXPECT_EQ(std::string(e.what()),
                  "Message SendRecieve has timedout. requestId:" + std::to_string(request->GetRequestId()) +
                      " requestTypename:PingRequest");
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    // Slightly under the full second, to allow for clock granularity.
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_EQ(requester.GetReplyProcessor()->PendingCount(), 0u);

    // The answer that comes too late finds no waiting sender and is dropped.
    auto late = std::make_shared<CPingResponse>(7);
    // Carries the identifier of the request that timed out, so it would match if its entry were
    // still there.
    late->SetRequestId(request->GetRequestId());
    // Handed straight to the reply processor. It must neither throw nor create a new entry.
    requester.GetReplyProcessor()->ProcessMessage(late);
    EXPECT_EQ(requester.GetReplyProcessor()->PendingCount(), 0u);
}

TEST_F(RequestReplyTest, TwoRequestersOfOneResponseTypeEachReceiveTheirOwn)
{
    // Both requesters listen for the same response type, so the type alone cannot decide whose
    // answer it is. Only the request identifier can.
    CTestModule second("CSecondRequesterModule");
    second.responseTypes = {kPingResponseType};
    requester.responseTypes = {kPingResponseType};
    responder.pingHandlers[kPingRequestType] = [](const std::shared_ptr<CPingRequest>& request)
    { return std::make_shared<CPingResponse>(request->GetValue() * 10); };
    StartAll();
    second.Initialize(resources.collection);
    second.Start();

    int firstValue = 0;
    // The two requests overlap, one from this thread and one from the test's, so a mix-up of
    // answers would show as 10 and 20 swapped.
    std::thread other(
        [&] {
            firstValue =
                requester.SendRequestAs<CPingResponse>(std::make_shared<CPingRequest>(1))->GetValue();
        });
    const int secondValue =
        second.SendRequestAs<CPingResponse>(std::make_shared<CPingRequest>(2))->GetValue();
    // firstValue is written by the other thread without a lock and may be read only after this
    // join.
    other.join();

    EXPECT_EQ(firstValue, 10);
    EXPECT_EQ(secondValue, 20);
    second.Stop(true);
}

TEST_F(RequestReplyTest, RequestsAreRoutedToTheHandlerOfTheirType)
{
    requester.responseTypes = {kPingResponseType};
    responder.pingHandlers[kPingRequestType] = [](const std::shared_ptr<CPingRequest>&)
    { return std::make_shared<CPingResponse>(1, "ping"); };
    // Both requests are of the same class, so only the type number can lead to the right handler.
    responder.pingHandlers[kOtherRequestType] = [](const std::shared_ptr<CPingRequest>&)
    { return std::make_shared<CPingResponse>(2, "other"); };
    StartAll();

    EXPECT_EQ(requester.SendRequestAs<CPingResponse>(std::make_shared<CPingRequest>(0, kOtherRequestType))
                  ->GetFrom(),
              "other");
    EXPECT_EQ(requester.SendRequestAs<CPingResponse>(std::make_shared<CPingRequest>(0, kPingRequestType))
                  ->GetFrom(),
              "ping");
}

TEST_F(RequestReplyTest, RequestIdentifiersAreDistinctAndIncreasing)
{
    requester.responseTypes = {kPingResponseType};
    // Both modules send in this test, so both need the response type.
    responder.responseTypes = {kPingResponseType};
    responder.pingHandlers[kPingRequestType] = [](const std::shared_ptr<CPingRequest>&)
    { return std::make_shared<CPingResponse>(); };
    StartAll();
    std::uint64_t previous = 0;
    for (int i = 0; i < 5; ++i)
    {
        // Senders alternate: the requester sends for i = 0, 2 and 4, the responder for 1 and 3.
        // The identifiers must therefore increase across modules and not just within one.
        auto request = std::make_shared<CPingRequest>();
        (i % 2 == 0 ? requester : responder).SendRequest(request, 5);
        if (i > 0)
        {
            // Greater, not exactly one more: gaps between identifiers are allowed.
            EXPECT_GT(request->GetRequestId(), previous);
        }
        previous = request->GetRequestId();
    }
}

TEST_F(RequestReplyTest, NoSubscriberForTheRequestReachesTheCallerUnchanged)
{
    requester.responseTypes = {kPingResponseType};
    StartAll();
    // No module handles this type. The class still supplies the name, so the error shows
    // PingRequest together with 777.
    auto request = std::make_shared<CPingRequest>(0, static_cast<Kernel::MessageType>(777));
    EXPECT_THAT([&] { requester.SendRequest(request, 1); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "No module is subscribed for message PingRequest (777)"));
    // A send that fails must also take back its pending entry.
    EXPECT_EQ(requester.GetReplyProcessor()->PendingCount(), 0u);
}

TEST_F(RequestReplyTest, ResponseStoredBeforeTheWaitIsReturnedAtOnce)
{
    // A bus whose delivery answers on the sender's own thread, before the
    // sender begins to wait.
    auto bus = resources.bus;
    auto idGenerator =
        resources.collection->GetResourceAs<Kernel::IIdGeneratorResource>(Kernel::ResourceType::IdGenerator);
    // Built by hand, without a module, so that the test controls exactly when the answer is
    // stored.
    auto processor = std::make_shared<CReplyProcessor>(bus, idGenerator);
    class CAnsweringSubscriber : public Kernel::ISubscriber
    {
    public:
        explicit CAnsweringSubscriber(std::shared_ptr<CReplyProcessor> processor)
            : m_processor(std::move(processor))
        {
        }
        // Runs inside SendReceive, on the same thread. The request must already have its
        // identifier and its pending entry by then, or this answer would match nothing and be
        // dropped, and the sender would time out.
        void Deliver(const Kernel::IMessagePtr& message, const Kernel::CUserContextPtr&) override
        {
            auto response = std::make_shared<CPingResponse>(5);
            response->SetRequestId(std::dynamic_pointer_cast<CRequest>(message)->GetRequestId());
            m_processor->ProcessMessage(response);
        }
        bool IsEmpty() const override { return true; }
        void ForEach(const Visitor&) const override {}

    private:
        std::shared_ptr<CReplyProcessor> m_processor;
    };
    bus->Subscribe(std::make_shared<CAnsweringSubscriber>(processor), kPingRequestType);

    // The answer is already stored when the wait begins. If the wait relied on a later wake-up, it
    // would run into the one-second time-out.
    auto response = processor->SendReceive(std::make_shared<CPingRequest>(), nullptr, 1);
    EXPECT_EQ(std::dynamic_pointer_cast<CPingResponse>(response)->GetValue(), 5);
}

TEST_F(RequestReplyTest, NonResponseOnTheReplyInboxIsRefused)
{
    requester.responseTypes = {kPingResponseType};
    StartAll();
    // CNotice derives from CMessage and not from CResponse, so the cast in the reply processor
    // must fail loudly instead of ignoring the message.
    EXPECT_THAT([&] { requester.GetReplyProcessor()->ProcessMessage(std::make_shared<CNotice>()); },
                ::testing::ThrowsMessage<std::runtime_error>("Bad cast to Brix::Common::Module::CResponse"));
}

TEST_F(RequestReplyTest, ForcedStopEndsAHandlerThatWaitsForAnAnswer)
{
    // The responder's handler itself asks a module that never answers, with
    // the long default time-out; a forced stop must still complete at once.
    auto silent = std::make_shared<CSilentSubscriber>();
    // Gives the inner request a receiver, so that the handler really waits instead of failing for
    // lack of a subscriber.
    resources.bus->Subscribe(silent, kOtherRequestType);
    responder.responseTypes = {kPingResponseType};
    CEvent handlerWaits;
    responder.pingHandlers[kPingRequestType] = [&](const std::shared_ptr<CPingRequest>&)
    {
        handlerWaits.Set();
        // Blocks the responder's handler until the stop ends the wait.
        responder.SendRequest(std::make_shared<CPingRequest>(0, kOtherRequestType));
        return std::make_shared<CPingResponse>();
    };
    requester.responseTypes = {kPingResponseType};
    StartAll();

    // Runs on its own thread because this request blocks until its time-out, while the test goes
    // on to stop the responder.
    std::thread caller(
        [&]
        {
            EXPECT_THROW(requester.SendRequest(std::make_shared<CPingRequest>(), 1),
                         CMessageSendRecieveTimeoutException);
        });
    ASSERT_TRUE(handlerWaits.Wait());
    // The first wait shows that the handler was entered, this one that its request was delivered.
    // Only then is there something for the forced stop to interrupt.
    ASSERT_TRUE(silent->Received().Wait());

    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(responder.Stop(true));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // The interrupted wait must have removed its own entry.
    EXPECT_EQ(responder.GetReplyProcessor()->PendingCount(), 0u);
    // The thread uses the fixture's requester, so it has to finish before the test returns.
    caller.join();
}

TEST_F(RequestReplyTest, ResponsesOfAStartedModuleSkipTheReplyQueueAndThoseOfAStoppedOneWait)
{
    requester.responseTypes = {kPingResponseType};
    StartAll();
    // Started: a response nobody waits for is dropped on the sender's thread.
    resources.bus->SendMessage(std::make_shared<CPingResponse>(), nullptr);
    // Checked directly, without polling, because the response was dealt with before SendMessage
    // returned.
    EXPECT_TRUE(resources.bus->AreQueuesEmpty());

    // Stopped without force: it waits in the reply inbox, where the kernel's
    // emptiness check sees it, until the module starts again.
    EXPECT_TRUE(requester.Stop(false));
    resources.bus->SendMessage(std::make_shared<CPingResponse>(), nullptr);
    EXPECT_FALSE(resources.bus->AreQueuesEmpty());
    requester.Start();
    // Polled, since the restarted module may still be working through its inbox when Start
    // returns.
    EXPECT_TRUE(WaitUntil([&] { return resources.bus->AreQueuesEmpty(); }));

    // Forced stop: queued again.
    EXPECT_TRUE(requester.Stop(true));
    resources.bus->SendMessage(std::make_shared<CPingResponse>(), nullptr);
    EXPECT_FALSE(resources.bus->AreQueuesEmpty());
}

TEST(SubscriberDirectDeliveryTest, OnlyAStartedInboxWithNothingQueuedHandsMessagesOver)
{
    std::vector<Kernel::IMessagePtr> taken;
    CSubscriber inbox("CInboxModule", [] {});
    // The callback answers whether it took the message. False sends the message to the queue, and
    // notices are refused here to reach that case.
    inbox.SetDirectDelivery(
        [&taken](const Kernel::IMessagePtr& message)
        {
            if (message->GetType() == kNoticeType)
            {
                return false;
            }
            taken.push_back(message);
            return true;
        });
    // Takes the oldest queued message and fails the test if there is none. The context is of no
    // interest here.
    auto next = [&inbox]
    {
        Kernel::IMessagePtr message;
        Kernel::CUserContextPtr context;
        EXPECT_TRUE(inbox.TakeMessage(message, context));
        return message;
    };
    const auto first = std::make_shared<CPingResponse>(1);
    const auto second = std::make_shared<CPingResponse>(2);
    const auto notice = std::make_shared<CNotice>();
    const auto third = std::make_shared<CPingResponse>(3);
    const auto fourth = std::make_shared<CPingResponse>(4);

    // Not started yet: queued.
    inbox.Deliver(first, nullptr);
    EXPECT_EQ(inbox.QueueSize(), 1u);
    EXPECT_EQ(next(), first);

    // From here on a message may bypass the queue, provided nothing is waiting in it.
    inbox.Resume();
    inbox.Deliver(second, nullptr);
    EXPECT_EQ(inbox.QueueSize(), 0u);
    // Refused by the direct path: queued; what follows it keeps its place.
    inbox.Deliver(notice, nullptr);
    // The callback would accept this response, but the notice is still queued ahead of it. Handing
    // it over now would let it overtake the notice.
    inbox.Deliver(third, nullptr);
    EXPECT_EQ(inbox.QueueSize(), 2u);
    EXPECT_EQ(next(), notice);
    EXPECT_EQ(next(), third);

    // Closes the direct path again, so the next response is queued although the inbox is empty.
    inbox.Suspend();
    inbox.Deliver(fourth, nullptr);
    EXPECT_EQ(inbox.QueueSize(), 1u);
    // Of the five messages only `second` met an open and empty inbox. `first` and `fourth` came
    // while it was closed, `notice` was refused, and `third` had to line up behind it.
    EXPECT_EQ(taken, std::vector<Kernel::IMessagePtr>{second});
}

}  // namespace
}  // namespace Brix::Testing
