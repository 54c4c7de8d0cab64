/*
 * Checks how a module handles bus messages across its life cycle: delivery before start, the idle
 * end of its worker thread, refused and forced stops, and the user identity that handlers and
 * hooks run under. The fixture tests set handlers and hooks on a CTestModule, call Initialize() so
 * that it is subscribed, then Start(), and send notices through the bus. Handlers run on the
 * module's own thread, so a test synchronizes with them through countdowns and events and reads
 * recorded data after such a signal or a completed stop. The last tests call the message
 * processors directly, with neither bus nor worker thread, to pin down how bindings and consumers
 * are matched to message types.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>
#include <set>
#include <thread>

#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/RoutingProcessor.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"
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
namespace Library = Brix::Common::Library;
namespace Security = Brix::Common::Security;

namespace
{

using Security::CSystemUser;
using Security::CUserContext;

// Signals when the thread that created it ends.
class CThreadEndSignal
{
public:
    explicit CThreadEndSignal(CEvent* event) : m_event(event) {}
    // Marks the end of a thread only when the instance is thread_local; an ordinary local would
    // set the event as soon as the handler returned.
    ~CThreadEndSignal() { m_event->Set(); }

private:
    // Not owned: the event has to outlive the thread whose exit sets it.
    CEvent* m_event;
};

// Records every notice and the identity it ran under; a notice handler can
// be made to block until released.
struct NoticeRecorder
{
    // Guards the vectors and released. Tests read values and users without it, which works because
    // they first wait for the countdown, and that is reached after the entries were written.
    std::mutex mutex;
    std::vector<int> values;
    std::vector<boost::thread::id> threads;
    std::vector<std::string> users;
    std::condition_variable release;
    // True from the start, so a handler runs straight through unless Hold() was called before its
    // message arrived.
    bool released = true;
    // Set on each notice before the handler can block, so waiting for it proves that a handler is
    // running, not that it has finished.
    CEvent firstStarted;

    // The returned handler keeps raw pointers to this recorder and to the countdown, so both must
    // exist for as long as the module may call it. Without a countdown the notices are only
    // recorded.
    CTestModule::NoticeHandler Handler(CCountdown* done = nullptr)
    {
        return [this, done](const std::shared_ptr<CNotice>& notice)
        {
            std::unique_lock lock(mutex);
            values.push_back(notice->GetValue());
            threads.push_back(boost::this_thread::get_id());
            users.push_back(CUserContext::GetCurrent()->GetUserUuid());
            firstStarted.Set();
            // A plain wait, not an interruption point: the handler "does not
            // wait" as far as a forced stop is concerned.
            release.wait(lock, [this] { return released; });
            // Counted after the release wait, so a held handler does not count as done although
            // its value is already recorded.
            if (done)
            {
                done->CountDown();
            }
        };
    }
    // Affects handlers that reach the wait afterwards. A handler blocked there has given up the
    // mutex, which is why Release() can take it and change the flag.
    void Hold()
    {
        std::lock_guard lock(mutex);
        released = false;
    }
    void Release()
    {
        std::lock_guard lock(mutex);
        released = true;
        release.notify_all();
    }
};

class CommonModuleTest : public ::testing::Test
{
protected:
    // Sends under the identity of the calling thread; the context goes along with the message, so
    // a test chooses the sender by setting the current context before this call.
    void Send(int value)
    {
        resources.bus->SendMessage(std::make_shared<CNotice>(value), CUserContext::GetCurrent());
    }

    TestResources resources;
    CTestModule module{"CWorkerModule"};
    NoticeRecorder recorder;
};

TEST_F(CommonModuleTest, MessageDeliveredBeforeStartIsProcessedOnceStarted)
{
    CCountdown done(1);
    module.noticeHandler = recorder.Handler(&done);
    module.Initialize(resources.collection);
    // Initialize() already subscribes the module, so the notice is queued for it although no
    // worker thread exists yet. The 100 ms wait has to time out to show that nothing is processed
    // before Start().
    Send(7);
    EXPECT_FALSE(done.Wait(std::chrono::milliseconds(100)));

    module.Start();
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(recorder.values, std::vector<int>{7});
}

TEST_F(CommonModuleTest, IdleThreadEndsAfterFiveSecondsAndTheNextMessageStartsANewOne)
{
    CEvent threadEnded;
    CCountdown first(1);
    CCountdown second(1);
    std::atomic<int> count{0};
    bool secondOnFreshThread = false;
    module.noticeHandler = [&](const std::shared_ptr<CNotice>&)
    {
        // Set on the first thread only; a new thread starts without it.
        thread_local bool handledBefore = false;
        if (count++ == 0)
        {
            handledBefore = true;
            // Constructed when the first message passes here, so the destructor runs when that
            // thread exits. A later thread takes the other branch and never creates a signal.
            thread_local CThreadEndSignal signal(&threadEnded);
            first.CountDown();
        }
        else
        {
            secondOnFreshThread = !handledBefore;
            second.CountDown();
        }
    };
    module.Initialize(resources.collection);
    module.Start();
    // Taken before sending, so the measured span covers the whole idle period plus the handling of
    // the message, and cannot come out shorter than the idle period itself.
    const auto sent = std::chrono::steady_clock::now();
    Send(1);
    ASSERT_TRUE(first.Wait());

    ASSERT_TRUE(threadEnded.Wait(std::chrono::seconds(15)));
    // The lower bound sits 100 ms under five seconds to tolerate timer inaccuracy; the 15 second
    // wait above leaves room for a slow machine.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(4900));

    Send(2);
    ASSERT_TRUE(second.Wait());
    EXPECT_TRUE(secondOnFreshThread);
}

TEST_F(CommonModuleTest, StopWithoutForceWhileAHandlerRunsIsRefusedAndWorkGoesOn)
{
    CCountdown done(2);
    module.noticeHandler = recorder.Handler(&done);
    module.Initialize(resources.collection);
    module.Start();
    // Must precede Send(1), otherwise the handler could run to its end before the stop is tried
    // and the stop would not be refused.
    recorder.Hold();
    Send(1);
    ASSERT_TRUE(recorder.firstStarted.Wait());
    CLogCapture log;

    EXPECT_FALSE(module.Stop(false));
    // One call comes from Start(), the second from the refused stop, which runs the start hook
    // again because the module goes on working.
    EXPECT_EQ(module.StartHookCalls(), 2);
    EXPECT_FALSE(log.Contains("OnStop() success"));

    recorder.Release();
    // The countdown of 2 is reached only if the held message finishes and the module still accepts
    // a new one after the refusal.
    Send(2);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(recorder.values, (std::vector<int>{1, 2}));
}

TEST_F(CommonModuleTest, StopWithoutForceOfAnIdleModuleSucceedsAndLaterMessagesWaitForStart)
{
    CCountdown first(1);
    // Counts both messages: one is left after the first notice, so it can reach zero only when the
    // second one is handled.
    CCountdown second(2);
    module.noticeHandler = [&](const std::shared_ptr<CNotice>&)
    {
        first.CountDown();
        second.CountDown();
    };
    module.Initialize(resources.collection);
    module.Start();
    Send(1);
    ASSERT_TRUE(first.Wait());
    CLogCapture log;

    // The handler may still be on its way back into the inbox's wait.
    ASSERT_TRUE(WaitUntil([&] { return module.Stop(false); }));
    // The success line belongs to the attempt that was accepted; attempts made while the worker
    // was still busy return false and are repeated.
    EXPECT_TRUE(log.Contains("module:CWorkerModule OnStop() success"));

    Send(2);
    // The timeout alone could also mean a lost message. The queue check that follows shows that
    // the notice is still held for the stopped module, and the restart then delivers it.
    EXPECT_FALSE(second.Wait(std::chrono::milliseconds(200)));
    EXPECT_FALSE(resources.bus->AreQueuesEmpty());

    module.Start();
    EXPECT_TRUE(second.Wait());
}

TEST_F(CommonModuleTest, StopOfAModuleThatNeverStartedLetsALaterStartProcessItsMessages)
{
    CCountdown done(1);
    module.noticeHandler = recorder.Handler(&done);
    module.Initialize(resources.collection);
    // There is no worker to end, so even an unforced stop succeeds. It must not drop the
    // subscription, because the notice sent next has to be queued for the later start.
    EXPECT_TRUE(module.Stop(false));
    Send(3);
    module.Start();
    EXPECT_TRUE(done.Wait());
}

TEST_F(CommonModuleTest, OnStopRefusalReturnsAtOnceWithTheThreadsUntouched)
{
    CCountdown done(1);
    module.noticeHandler = recorder.Handler(&done);
    // The hook's result decides: it refuses Stop(false) and would agree to Stop(true).
    module.onStop = [](bool force) { return force; };
    module.Initialize(resources.collection);
    module.Start();
    CLogCapture log;
    EXPECT_FALSE(module.Stop(false));
    EXPECT_TRUE(log.Contains("module:CWorkerModule OnStop() failed"));
    // Proves that the refusal left the worker running: the notice is handled without another
    // Start().
    Send(1);
    EXPECT_TRUE(done.Wait());
}

TEST_F(CommonModuleTest, ForcedStopLetsTheRunningHandlerFinishAndReportsTheMessagesLeft)
{
    // The handler does not wait interruptibly: it keeps running until the
    // stop has asked its thread to end, then returns normally.
    CEvent handlerRuns;
    // Has no lock: the worker writes it and the test reads it only after the forced stop has
    // returned.
    std::vector<int> processed;
    module.noticeHandler = [&](const std::shared_ptr<CNotice>& notice)
    {
        processed.push_back(notice->GetValue());
        handlerRuns.Set();
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        // interruption_requested() reads the flag without throwing, and a std::condition_variable
        // wait is no boost interruption point, so the handler leaves through its normal end
        // instead of through an exception.
        while (!boost::this_thread::interruption_requested())
        {
            never.wait_for(lock, std::chrono::milliseconds(1));
        }
    };
    module.Initialize(resources.collection);
    // All four are queued before the thread exists. The worker takes 1 and stays in its handler
    // until the stop, which leaves 2, 3 and 4, hence the 3 in the log line.
    for (int value = 1; value <= 4; ++value)
    {
        Send(value);
    }
    module.Start();
    // Without this wait the stop could come before the first message was taken, and the number
    // left would be 4.
    ASSERT_TRUE(handlerRuns.Wait());
    CLogCapture log;

    EXPECT_TRUE(module.Stop(true));

    EXPECT_EQ(processed, std::vector<int>{1});
    EXPECT_TRUE(log.Contains("There were 3 messages left unprocessed in a queue"));
    EXPECT_TRUE(log.Contains("module:CWorkerModule OnStop() success"));
}

TEST_F(CommonModuleTest, ProcessorFailureIsLoggedAndTheNextMessageIsProcessed)
{
    // Throws for value 1 and counts down for other values, so the countdown shows that the worker
    // outlived the exception.
    class CFailingFirst : public IMessageProcessor
    {
    public:
        explicit CFailingFirst(CCountdown& done) : m_done(done) {}
        void ProcessMessage(const std::shared_ptr<Kernel::IMessage>& message) override
        {
            if (std::dynamic_pointer_cast<CNotice>(message)->GetValue() == 1)
            {
                throw std::runtime_error("first message refused");
            }
            m_done.CountDown();
        }

    private:
        CCountdown& m_done;
    };
    CCountdown done(1);
    class CModule : public CTestModule
    {
    public:
        CModule(std::shared_ptr<IMessageProcessor> processor)
            : CTestModule("CFailingModule"), m_processor(processor)
        {
        }

    protected:
        // Replaces the base class's subscription, so notices go to the given processor and not to
        // noticeHandler.
        void OnInitialize(const Kernel::CResourceCollectionPtr&) override
        {
            SubscribeWithProcessor({kNoticeType}, m_processor);
        }

    private:
        std::shared_ptr<IMessageProcessor> m_processor;
    } failing(std::make_shared<CFailingFirst>(done));
    failing.Initialize(resources.collection);
    failing.Start();
    CLogCapture log;
    Send(1);
    Send(2);
    // Messages are handled in order, so once the second is done the failure of the first has
    // already been logged.
    ASSERT_TRUE(done.Wait());
    EXPECT_TRUE(log.Contains("Module:CFailingModule MsgProcessor exception: first message refused"));
    // Ends the worker while the processor and the countdown it refers to still exist.
    failing.Stop(true);
}

TEST_F(CommonModuleTest, HandlerActsAsTheSenderAndLifeCycleCallsAsTheSystemUser)
{
    // A system user in all but its identifier, so the recorded uuid shows whether the handler ran
    // as the sender or as the real system user.
    class CNamedUser : public CSystemUser
    {
    public:
        std::string GetUuid() const override { return "0f0e0d0c-0b0a-0908-0706-050403020100"; }
    };
    CCountdown done(1);
    module.noticeHandler = recorder.Handler(&done);
    std::string startUser;
    module.onStart = [&] { startUser = CUserContext::GetCurrent()->GetUserUuid(); };
    module.Initialize(resources.collection);

    // Uses a fresh thread so that the identity found after Start() comes from the life cycle call
    // and not from a context set earlier on the test thread.
    std::thread(
        [&]
        {
            module.Start();
            EXPECT_EQ(CUserContext::GetCurrent()->GetUserUuid(), CSystemUser::Uuid);
            // Compared by pointer below: a new context for the same user would have an equal uuid
            // and go unnoticed.
            const auto context = CUserContext::GetCurrent();
            module.PrepareStop();
            EXPECT_EQ(CUserContext::GetCurrent(), context) << "a system-user context is kept";
        })
        .join();
    EXPECT_EQ(startUser, CSystemUser::Uuid);

    std::thread(
        [&]
        {
            // The context is set on the sending thread alone. The handler runs on the module's
            // thread, so finding this uuid there shows that the identity travelled with the
            // message.
            CUserContext::SetCurrent(std::make_shared<CUserContext>(std::make_shared<CNamedUser>()));
            Send(5);
        })
        .join();
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(recorder.users, std::vector<std::string>{"0f0e0d0c-0b0a-0908-0706-050403020100"});
}

TEST_F(CommonModuleTest, IsStoppingStaysSetAfterALaterStart)
{
    module.Initialize(resources.collection);
    EXPECT_FALSE(module.IsStopping());
    module.Start();
    // Sets the flag without stopping the module. Start() does not clear it, so code that asks
    // IsStopping() keeps getting true after a restart.
    module.PrepareStop();
    EXPECT_TRUE(module.IsStopping());
    module.Start();
    EXPECT_TRUE(module.IsStopping());
}

TEST_F(CommonModuleTest, SubscribeMessagesAddsTypeZeroToTheCallersList)
{
    std::vector<Kernel::MessageType> list = {static_cast<Kernel::MessageType>(201),
                                             static_cast<Kernel::MessageType>(305)};
    class CModule : public CTestModule
    {
    public:
        // Keeps a reference, not a copy, so the type appended by SubscribeMessages() becomes
        // visible in the test's own list.
        CModule(std::vector<Kernel::MessageType>& list) : CTestModule("CListModule"), m_list(list) {}

    protected:
        void OnInitialize(const Kernel::CResourceCollectionPtr&) override { SubscribeMessages(m_list); }

    private:
        std::vector<Kernel::MessageType>& m_list;
    } listing(list);
    listing.Initialize(resources.collection);
    EXPECT_EQ(list, (std::vector<Kernel::MessageType>{static_cast<Kernel::MessageType>(201),
                                                      static_cast<Kernel::MessageType>(305),
                                                      Kernel::MT_ResponseException}));
    // Goes through the extended list, so the appended type 0 is checked for a real subscription
    // too. The ping request merely carries the type being asked about.
    for (const auto type : list)
    {
        EXPECT_TRUE(listing.IsSubscribed(std::make_shared<CPingRequest>(0, type)));
    }
}

TEST_F(CommonModuleTest, InitializeFailsWithTheCollectionsErrorWhenAResourceIsMissing)
{
    // Holds the bus and nothing else, so the lookup of a further resource fails. The collection's
    // exception has to leave Initialize() unchanged.
    auto collection = std::make_shared<Library::Service::CResourceCollection>();
    collection->AddResource(resources.bus, false);
    bool hookCalled = false;
    module.onStart = [&] { hookCalled = true; };
    EXPECT_THAT([&] { module.Initialize(collection); },
                ::testing::ThrowsMessage<std::invalid_argument>(
                    "Resource type (4) was not found in the resource collection"));
    EXPECT_FALSE(hookCalled);
}

TEST(FunctionCallMessageProcessorTest, UnboundTypeFailsAndTheFirstBindingOfATypeStays)
{
    // Notes its number in a shared vector, which tells which of two bindings for the same type was
    // called.
    struct CRecordingCall : IFunctionCall
    {
        explicit CRecordingCall(int id, std::vector<int>& calls) : m_id(id), m_calls(calls) {}
        void Call(const std::shared_ptr<Kernel::IMessage>&) override { m_calls.push_back(m_id); }
        int m_id;
        std::vector<int>& m_calls;
    };
    std::vector<int> calls;
    CFunctionCallMessageProcessor processor;
    processor.AddFunctionCall(kNoticeType, std::make_shared<CRecordingCall>(1, calls));
    // The second binding for a type is dropped without an error: one notice yields {1}, neither
    // {2} nor {1, 2}.
    processor.AddFunctionCall(kNoticeType, std::make_shared<CRecordingCall>(2, calls));
    processor.ProcessMessage(std::make_shared<CNotice>());
    EXPECT_EQ(calls, std::vector<int>{1});
    // A type without a binding throws here, whereas the routing processor silently ignores a type
    // nobody consumes.
    EXPECT_THAT(
        [&] { processor.ProcessMessage(std::make_shared<CPingRequest>()); },
        ::testing::ThrowsMessage<std::runtime_error>("No function call was found for received message type"));
}

TEST(FunctionCallMessageProcessorTest, MessageOfTheWrongClassForItsBindingIsRefused)
{
    CTestModule module("CBindingModule");
    // The binding expects a CPingRequest. A notice cannot be cast to that class, so the call fails
    // with an error instead of passing a null request to the handler.
    CSynchronousFunctionCall<CTestModule, CPingRequest, CPingResponse> binding(
        module, [](const std::shared_ptr<CPingRequest>&) { return std::make_shared<CPingResponse>(); });
    EXPECT_THAT([&] { binding.Call(std::make_shared<CNotice>()); },
                ::testing::ThrowsMessage<std::runtime_error>("Bad mapping of request type and message type"));
}

TEST(RoutingProcessorTest, RoutesToEveryConsumerOfTheTypeOnceAndIgnoresOthers)
{
    struct CConsumer : IMessageConsumer
    {
        explicit CConsumer(std::vector<Kernel::MessageType> types) : m_types(std::move(types)) {}
        std::vector<Kernel::MessageType> GetMessageTypes() const override { return m_types; }
        void Consume(const std::shared_ptr<Kernel::IMessage>& message) override
        {
            received.push_back(message->GetType());
        }
        std::vector<Kernel::MessageType> m_types;
        std::vector<Kernel::MessageType> received;
    };
    auto first = std::make_shared<CConsumer>(std::vector<Kernel::MessageType>{kNoticeType});
    auto second =
        std::make_shared<CConsumer>(std::vector<Kernel::MessageType>{kNoticeType, kPingRequestType});
    CDefaultRoutingProcessor router;
    router.AddConsumer(first);
    // Adding the same consumer again has no effect, otherwise the single notice would show up
    // twice in first->received.
    router.AddConsumer(first);
    router.AddConsumer(second);

    router.ProcessMessage(std::make_shared<CNotice>());
    // Neither consumer lists this type; the message is dropped without an exception.
    router.ProcessMessage(std::make_shared<CPingRequest>(0, kOtherRequestType));
    EXPECT_EQ(first->received, std::vector<Kernel::MessageType>{kNoticeType});
    EXPECT_EQ(second->received, std::vector<Kernel::MessageType>{kNoticeType});

    router.RemoveConsumer(second);
    // Removing an absent consumer is accepted. With second gone, the ping request that follows
    // finds no consumer and the notice reaches first alone.
    router.RemoveConsumer(second);
    router.ProcessMessage(std::make_shared<CPingRequest>());
    router.ProcessMessage(std::make_shared<CNotice>());
    EXPECT_EQ(second->received, std::vector<Kernel::MessageType>{kNoticeType});
    EXPECT_EQ(first->received, (std::vector<Kernel::MessageType>{kNoticeType, kNoticeType}));
}

}  // namespace
}  // namespace Brix::Testing
