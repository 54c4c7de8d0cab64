/*
 * Exercises the scheduler module from outside, as another module would: a receiver sends it
 * registrations and queries over the shared bus and records the ticks that come back. Time is a
 * fake clock that stands still until a test moves it. A typical test registers an event, advances
 * the clock, waits until the timer thread or the clock watch sleeps again, and then inspects
 * ticks, the event table or the captured log. That wait matters because the work happens on other
 * threads. The last test builds its own resources, since it needs a translator.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "automation/scheduler/SchedulerModule.h"
#include "automation/scheduler/ThreadName.h"
#include "automation/scheduler/TimeConversion.h"
#include "automation/scheduler/TimeScheduler.h"
#include "automation/scheduler/tests/FakeSchedulerClock.h"
#include "kernel/IdGenerator.h"
#include "kernel/module/SchedulerException.h"
#include "kernel/module/security/UserContext.h"
#include "kernel/testing/LanguagePackage.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/PingMessages.h"
#include "kernel/testing/TempDirectory.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/Scheduler.h"
#include "modules/translator/TimeZoneDatabase.h"
#include "modules/translator/TranslatorResource.h"

namespace Brix::Testing
{

using namespace Brix::Scheduler;
namespace
{

namespace pt = boost::posix_time;
namespace Msg = Brix::Common::Message::Scheduler;
using Brix::Common::Module::CCommonModule;
using Brix::Common::Security::CUserContext;
using std::chrono::seconds;
using ::testing::ThrowsMessage;

// The one message type for which the receiver has a tick processor. A tick of another type finds
// no subscriber, which one test uses on purpose.
constexpr auto kTickType = static_cast<Brix::Common::Kernel::MessageType>(9001);

// The message a test module hands the scheduler: equal when the keys are.
class CTickMessage : public Brix::Common::Message::CMessage
{
public:
    explicit CTickMessage(int key, Brix::Common::Kernel::MessageType type = kTickType)
        : m_key(key), m_type(type)
    {
    }
    Brix::Common::Kernel::MessageType GetType() const override { return m_type; }
    std::string GetTypeName() const override { return "TickMessage"; }
    // Events are looked up by equal user data, not by the same object, so tests can query with a
    // freshly made message. The cast yields null for another message class, which then compares
    // unequal.
    bool IsEqual(const Brix::Common::Kernel::IMessage& other) const override
    {
        const auto* that = dynamic_cast<const CTickMessage*>(&other);
        return that != nullptr && that->m_key == m_key && that->m_type == m_type;
    }
    int GetKey() const { return m_key; }

private:
    int m_key;
    Brix::Common::Kernel::MessageType m_type;
};

// The context is a bare pointer kept only for comparing identity with the fixture's context. It
// owns nothing.
struct ReceivedTick
{
    int key;
    CUserContext* context;
};

// A registrant: sends the scheduler its requests and receives the ticks.
class CTickReceiver : public CCommonModule
{
public:
    // Stops the module while the tick list and its mutex still exist. The base destructor would
    // run only after they are gone, and the processor writes to them through its reference.
    ~CTickReceiver() override { Stop(true); }
    std::string GetName() const override { return "TickReceiver"; }

    // Returns a copy taken under the lock, since ticks may be added while the test looks at the
    // result.
    std::vector<ReceivedTick> Ticks()
    {
        std::lock_guard lock(m_mutex);
        return m_ticks;
    }
    // Ticks that arrived before the call count too, and more than `count` also satisfies it, so
    // tests that care about extra ticks check the size afterwards. Returns false after ten
    // seconds.
    bool WaitForTicks(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, seconds(10), [&] { return m_ticks.size() >= count; });
    }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override
    {
        // Only ticks get a processor. The response types below are subscribed without one, as the
        // tests take responses from the return value of their requests.
        SubscribeWithProcessor({kTickType}, std::make_shared<CProcessor>(*this));
        std::vector<Brix::Common::Kernel::MessageType> responses = {
            Msg::CRegisterTimeEventResponse::GetClassType(),
            Msg::CGetRemainingTimeResponse::GetClassType(),
            Msg::CValidateTimeEventResponse::GetClassType(),
            Msg::CGetNextOccurrencesByUserDataResponse::GetClassType(),
            Msg::CGetLastTickResponse::GetClassType(),
            Msg::CGetNextTimeRangeResponse::GetClassType(),
            Msg::CGetAllTimeZoneDetailsResponse::GetClassType()};
        SubscribeMessages(responses);
    }

private:
    class CProcessor : public Brix::Common::Module::IMessageProcessor
    {
    public:
        explicit CProcessor(CTickReceiver& owner) : m_owner(owner) {}
        void ProcessMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override
        {
            // The static cast holds only as long as everything sent as kTickType is a
            // CTickMessage. The user context is read during delivery, because what matters is the
            // context under which the tick is processed.
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_ticks.push_back({std::static_pointer_cast<CTickMessage>(message)->GetKey(),
                                       CUserContext::GetCurrent().get()});
            m_owner.m_changed.notify_all();
        }

    private:
        CTickReceiver& m_owner;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ReceivedTick> m_ticks;
};

// Records the thread each tick is delivered on.
class CThreadRecorder : public ITickHandler
{
public:
    // Runs on the thread that delivers the tick, while the test reads the names from its own,
    // hence the lock.
    void Tick(std::shared_ptr<Brix::Common::Kernel::IMessage>, std::shared_ptr<CUserContext>) override
    {
        std::lock_guard lock(m_mutex);
        names.push_back(GetCurrentThreadName());
    }
    std::vector<std::string> Names()
    {
        std::lock_guard lock(m_mutex);
        return names;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> names;
};

// Connects a scheduler and a receiver through one resource collection, with the clock starting at
// midnight on 2026-01-01. Helpers that send a request return after the answer; RegisterSleepEvent
// does not wait at all.
class SchedulerModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created before the modules so that their log lines are captured from the start.
        m_logCapture = std::make_unique<Brix::Testing::CLogCapture>();
        clock = std::make_shared<CFakeSchedulerClock>(pt::time_from_string("2026-01-01 00:00:00"));
        scheduler = std::make_shared<CSchedulerModule>(clock);
        receiver = std::make_shared<CTickReceiver>();
        // Both modules are initialized before either starts, so the receiver's subscriptions are
        // in place when messages begin to flow.
        scheduler->Initialize(resources.collection);
        receiver->Initialize(resources.collection);
        scheduler->Start();
        receiver->Start();
        context = std::make_shared<CUserContext>();
        // Makes this the test thread's current context, which the registrations sent from here
        // carry and the ticks must bring back.
        CUserContext::SetCurrent(context);
    }
    void TearDown() override
    {
        // Dropping the receiver stops it through its destructor. The scheduler may already be
        // gone, because one test stops and releases it itself.
        receiver.reset();
        if (scheduler)
        {
            scheduler->Stop(true);
        }
        scheduler.reset();
        CUserContext::SetCurrent(nullptr);
    }

    bool Logged(const std::string& text) { return m_logCapture->Contains(text); }
    int CountLogged(const std::string& text) { return m_logCapture->Count(text); }

    // Lets the timer thread handle everything due at the fake clock's time:
    // it has done so when it begins a new wait.
    void AdvanceAndSettle(seconds by)
    {
        clock->Advance(by);
        // A failed assertion here leaves only this helper: the failure is recorded, but the
        // calling test goes on.
        ASSERT_TRUE(clock->SettleTimers());
    }

    CTimeScheduler::TimeEvent MakeTimeEvent(const std::string& cron)
    {
        CTimeScheduler::TimeEvent event;
        event.set_timespecification(cron);
        // The fake clock's local offset is zero, so a local and a UTC reading of the expression
        // would give the same instants.
        event.set_utclocal(true);
        return event;
    }

    void RegisterTimeEvent(const std::string& cron, int key,
                           Brix::Common::Kernel::MessageType type = kTickType)
    {
        auto request = std::make_shared<Msg::CRegisterTimeEvent>();
        request->SetTimeEvent(MakeTimeEvent(cron));
        request->SetUserData(std::make_shared<CTickMessage>(key, type));
        // Once the response is back, the event is in the table. A refusal arrives here as an
        // exception instead.
        receiver->SendRequestAs<Msg::CRegisterTimeEventResponse>(request, 10);
    }

    void RegisterSleepEvent(std::uint32_t seconds, int key)
    {
        auto message = std::make_shared<Msg::CRegisterSleepEvent>();
        message->SetSleepTime(seconds);
        message->SetUserData(std::make_shared<CTickMessage>(key));
        // A plain message without a response, so the event may not be registered yet on return.
        // Tests follow it with a request, with WaitForEvents or with a wait for the tick.
        receiver->SendMessage(message);
    }

    std::shared_ptr<Msg::CGetRemainingTimeResponse> Remaining(int key)
    {
        auto request = std::make_shared<Msg::CGetRemainingTimeByUserDataRequest>();
        request->SetUserData(std::make_shared<CTickMessage>(key));
        return receiver->SendRequestAs<Msg::CGetRemainingTimeResponse>(request, 10);
    }

    // Waits until the scheduler's table holds `count` entries.
    bool WaitForEvents(std::size_t count)
    {
        // Polls because a sleep registration sends no answer to wait for. The number of tries is
        // bounded so that a missing event fails the test instead of hanging it.
        for (int i = 0; i < 10000; ++i)
        {
            if (scheduler->GetTimeScheduler()->GetEventIds().size() == count)
            {
                return true;
            }
            std::this_thread::yield();
        }
        return false;
    }

    // Declared first and so destroyed last, after the modules that were initialized with its
    // collection.
    Brix::Testing::TestResources resources;
    std::shared_ptr<CFakeSchedulerClock> clock;
    std::shared_ptr<CSchedulerModule> scheduler;
    std::shared_ptr<CTickReceiver> receiver;
    std::shared_ptr<CUserContext> context;

private:
    std::unique_ptr<Brix::Testing::CLogCapture> m_logCapture;
};

TEST_F(SchedulerModuleTest, SleepEventTicksOnceAfterItsSecondsOnTheTimerThread)
{
    auto recorder = std::make_shared<CThreadRecorder>();
    scheduler->GetTimeScheduler()->AddTickHandler(recorder);
    RegisterSleepEvent(30, 1);
    // The remaining-time request is answered after the registration, which
    // the same thread handles first.
    EXPECT_EQ(Remaining(1)->GetRemainingSeconds(), 30);
    // One second short of the deadline nothing may tick; the next second reaches it exactly, which
    // is enough to be due.
    AdvanceAndSettle(seconds(29));
    EXPECT_TRUE(receiver->Ticks().empty());
    AdvanceAndSettle(seconds(1));
    // The timer thread having settled does not mean that the receiver has processed the message,
    // so the test waits for it separately.
    ASSERT_TRUE(receiver->WaitForTicks(1));
    EXPECT_EQ(receiver->Ticks()[0].key, 1);
    EXPECT_EQ(receiver->Ticks()[0].context, context.get());
    EXPECT_TRUE(scheduler->GetTimeScheduler()->GetEventIds().empty());
    // A single name shows both that there was one tick and that it came from the timer thread.
    EXPECT_EQ(recorder->Names(), std::vector<std::string>{"Scheduler::TimerService"});
}

TEST_F(SchedulerModuleTest, TimeEventTicksAtEachOccurrenceAndReRegistrationReplaces)
{
    // Off the schedule's own seconds: a start that matches ticks at once.
    clock->Advance(seconds(1));
    RegisterTimeEvent("*/10 * * * * ?", 7);
    EXPECT_EQ(scheduler->GetTimeScheduler()->GetEventIds(), std::vector<std::uint64_t>{1});
    // The clock goes from 00:00:01 to 00:00:11 and then to 00:00:21, so each step passes exactly
    // one occurrence, at :10 and at :20.
    AdvanceAndSettle(seconds(10));
    AdvanceAndSettle(seconds(10));
    ASSERT_TRUE(receiver->WaitForTicks(2));
    EXPECT_EQ(receiver->Ticks().size(), 2u);
    for (const auto& tick : receiver->Ticks())
    {
        EXPECT_EQ(tick.key, 7);
        EXPECT_EQ(tick.context, context.get());
    }

    // Equal user data replaces the earlier event: the table still has one entry, but under a new
    // id.
    RegisterTimeEvent("0 0 * * * ?", 7);
    EXPECT_EQ(scheduler->GetTimeScheduler()->GetEventIds(), std::vector<std::uint64_t>{2});
    const auto remaining = Remaining(7);
    // It is now 00:00:21, so 3600 - 21 = 3579 seconds are left until 01:00.
    EXPECT_EQ(remaining->GetRemainingSeconds(), 3600 - 21);
    EXPECT_EQ(remaining->GetNextOccurrence(), pt::time_from_string("2026-01-01 01:00:00"));

    auto unregister = std::make_shared<Msg::CUnregisterTimeEvent>();
    unregister->SetUserData(std::make_shared<CTickMessage>(7));
    receiver->SendMessage(unregister);
    // Needs no wait for the unregistration, because the scheduler handles this later request after
    // it.
    EXPECT_THAT([&] { Remaining(7); },
                ThrowsMessage<Brix::Common::Scheduler::CNoEventException>("User data not found."));
    // Passes 01:00, when the removed event would have ticked.
    AdvanceAndSettle(seconds(3600));
    // A sleep event due now ticks after anything that was due before it.
    RegisterSleepEvent(0, 8);
    // The third tick must be the sleep event's. A tick with key 7 in between would make the total
    // four.
    ASSERT_TRUE(receiver->WaitForTicks(3));
    EXPECT_EQ(receiver->Ticks().back().key, 8);
    EXPECT_EQ(receiver->Ticks().size(), 3u);
}

// The last two cases differ only in the start time. From June 2019 the days of 2020 still lie
// ahead, but all of them are before the clock's 2026, so the events are past. Without a start no
// match is found at all, so the event never occurs.
TEST_F(SchedulerModuleTest, RefusalsCarryTheirClassesAndCodes)
{
    const struct
    {
        const char* cron;
        bool startIn2019;
        const char* text;
        std::uint64_t code;
    } cases[] = {
        {"0 0 12 * *", false, "Invalid crontab string", 0x500000006},
        {"0 0 12 ? * ?", false, "Both dayOfMonth & dayOfWeek have values.", 0x500000006},
        {"0 0 0 * * ? 2020", true, "Events are in the past", 0x500000007},
        {"0 0 0 * * ? 2020", false, "The event never occurs", 0x500000005},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cron);
        auto timeEvent = MakeTimeEvent(c.cron);
        if (c.startIn2019)
        {
            *timeEvent.mutable_starttime() = PtimeToUtcTime(pt::time_from_string("2019-06-01 00:00:00"));
        }
        // Registration and validation must refuse the same definition with the same text and code.
        for (const bool validate : {false, true})
        {
            std::shared_ptr<Brix::Common::Module::CRequest> request;
            if (validate)
            {
                auto validation = std::make_shared<Msg::CValidateTimeEvent>();
                validation->SetTimeEvent(timeEvent);
                request = validation;
            }
            else
            {
                auto registration = std::make_shared<Msg::CRegisterTimeEvent>();
                registration->SetTimeEvent(timeEvent);
                registration->SetUserData(std::make_shared<CTickMessage>(1));
                request = registration;
            }
            try
            {
                receiver->SendRequest(request, 10);
                // Without this a request that is wrongly accepted would pass unnoticed, since the
                // checks sit in the handler.
                ADD_FAILURE() << "no refusal";
            }
            catch (const Brix::Common::Module::CLocalizedException& error)
            {
                EXPECT_EQ(std::string(error.what()), c.text);
                EXPECT_EQ(error.GetLocalizedTextId(), c.code);
            }
        }
    }
    // A refused registration must leave nothing behind in the table.
    EXPECT_TRUE(scheduler->GetTimeScheduler()->GetEventIds().empty());
}

TEST_F(SchedulerModuleTest, ClockJumpsRePlanTheTable)
{
    auto timeScheduler = scheduler->GetTimeScheduler();
    clock->Advance(seconds(11 * 3600 + 1800));  // 11:30
    RegisterTimeEvent("0 0 * * * ?", 1);
    RegisterSleepEvent(30, 2);
    // The sleep registration is not answered, and a jump before it arrived would find only one
    // event to plan again.
    ASSERT_TRUE(WaitForEvents(2));
    // The clock watch sleeps its 10 seconds once the table has entries.
    ASSERT_TRUE(clock->SettleWatch());

    // Back by one hour: the hourly event waits for 11:00, the first
    // occurrence after the new time; the sleep event keeps its 30 seconds.
    clock->AdvanceWithJump(seconds(10), seconds(-3600));
    // Ten seconds on the steady clock wake the watch. Once it sleeps again, it has compared the
    // clocks and planned the events anew.
    ASSERT_TRUE(clock->SettleWatch());
    EXPECT_TRUE(Logged("TimeObserverMain: the time delta is -3600 seconds"));
    pt::ptime next;
    timeScheduler->GetRemainingTimeByUserData(std::make_shared<CTickMessage>(1), next);
    EXPECT_EQ(next, pt::time_from_string("2026-01-01 11:00:00"));
    // The sleep event was due at 11:30:30. Its deadline moves back with the clock to 10:30:30,
    // which is 20 seconds after the new time of 10:30:10.
    timeScheduler->GetRemainingTimeByUserData(std::make_shared<CTickMessage>(2), next);
    EXPECT_EQ(next, pt::time_from_string("2026-01-01 10:30:30"));

    // Forward by two hours (now 12:30:20): the event moves to 13:00.
    clock->AdvanceWithJump(seconds(10), seconds(7200));
    ASSERT_TRUE(clock->SettleWatch());
    // The delta is 7200, not the 3600 left over from both jumps, so the watch measures from the
    // state after the jump it handled last.
    EXPECT_TRUE(Logged("TimeObserverMain: the time delta is 7200 seconds"));
    timeScheduler->GetRemainingTimeByUserData(std::make_shared<CTickMessage>(1), next);
    EXPECT_EQ(next, pt::time_from_string("2026-01-01 13:00:00"));
}

// A difference of three seconds is tolerated but not forgotten. With one more second it adds up to
// four and is reported as a jump, so slow drift is noticed as well.
TEST_F(SchedulerModuleTest, SmallClockDisagreementsAreNoJump)
{
    RegisterTimeEvent("0 0 * * * ?", 1);
    ASSERT_TRUE(clock->SettleWatch());
    clock->AdvanceWithJump(seconds(10), seconds(3));
    ASSERT_TRUE(clock->SettleWatch());
    // Searches only for the beginning of the message, so that a delta of any size would be found.
    EXPECT_FALSE(Logged("TimeObserverMain: the time delta"));
    clock->AdvanceWithJump(seconds(10), seconds(1));
    ASSERT_TRUE(clock->SettleWatch());
    EXPECT_TRUE(Logged("TimeObserverMain: the time delta is 4 seconds"));
}

TEST_F(SchedulerModuleTest, StopsWithEventsPendingAndRefusesRegistrationsWhileStopping)
{
    clock->Advance(seconds(1));
    RegisterTimeEvent("*/5 * * * * ?", 1);
    RegisterSleepEvent(3600, 2);
    ASSERT_TRUE(WaitForEvents(2));
    // From here on new registrations are refused and ticking stops, but the events already in the
    // table stay there.
    scheduler->PrepareStop();
    try
    {
        RegisterTimeEvent("0 0 * * * ?", 3);
        ADD_FAILURE() << "registered while stopping";
    }
    catch (const Brix::Common::Module::CInterModuleExceptionDefault& error)
    {
        // The text ends with the refusing method and the type name of the user data, which comes
        // from CTickMessage::GetTypeName.
        EXPECT_STREQ(error.what(),
                     "Scheduler is not ticking. Shutdown in progress. "
                     "[Method=MsgRegisterTimeEvent;Message=TickMessage]");
    }
    // Validation still answers.
    auto validation = std::make_shared<Msg::CValidateTimeEvent>();
    validation->SetTimeEvent(MakeTimeEvent("0 0 * * * ?"));
    EXPECT_NO_THROW(receiver->SendRequestAs<Msg::CValidateTimeEventResponse>(validation, 10));
    // The clock reaches 00:00:11, past the occurrences at :05 and :10. The timer thread still
    // wakes and sleeps again, so settling works, but nothing is sent.
    AdvanceAndSettle(seconds(10));
    EXPECT_TRUE(receiver->Ticks().empty());
    EXPECT_EQ(scheduler->GetTimeScheduler()->GetEventIds().size(), 2u);
    // As the kernel does: a stop without force is refused only while the
    // handler of the last reply is still returning.
    bool stopped = scheduler->Stop(false);
    // Bounded, so a scheduler that keeps refusing fails the check below instead of hanging the
    // test.
    for (int attempt = 0; attempt < 100000 && !stopped; ++attempt)
    {
        std::this_thread::yield();
        stopped = scheduler->Stop(false);
    }
    EXPECT_TRUE(stopped);
    // Destroys the scheduler with two events still in its table. TearDown then finds a null
    // pointer and skips its own stop.
    scheduler.reset();
}

TEST_F(SchedulerModuleTest, ATickNobodyReceivesIsLoggedAndLaterTicksStillFire)
{
    clock->Advance(seconds(1));
    // No module subscribes to this type, so each delivery fails inside the scheduler.
    RegisterTimeEvent("*/10 * * * * ?", 1, static_cast<Brix::Common::Kernel::MessageType>(9002));
    const std::string failure =
        "Failed while trying to tick TickMessage  because :No module is subscribed for message";
    AdvanceAndSettle(seconds(10));
    // Needs no further wait: the failure is logged on the timer thread before it begins the new
    // sleep for which the helper waited.
    EXPECT_EQ(CountLogged(failure), 1);
    AdvanceAndSettle(seconds(10));
    EXPECT_EQ(CountLogged(failure), 2);
    // A failed delivery does not remove the event, so it comes up again at the next occurrence.
    EXPECT_EQ(scheduler->GetTimeScheduler()->GetEventIds().size(), 1u);
}

TEST_F(SchedulerModuleTest, QueriesOfTheProtocol)
{
    clock->Advance(seconds(1));
    // The stored start is one second earlier, so the unchanged definition is
    // not found by the query by definition.
    auto timeEvent = MakeTimeEvent("0 0 * * * ?");
    *timeEvent.mutable_starttime() = PtimeToUtcTime(pt::time_from_string("2030-01-01 00:00:00"));
    // Built by hand because RegisterTimeEvent offers no way to set a start time.
    auto registration = std::make_shared<Msg::CRegisterTimeEvent>();
    registration->SetTimeEvent(timeEvent);
    registration->SetUserData(std::make_shared<CTickMessage>(1));
    receiver->SendRequestAs<Msg::CRegisterTimeEventResponse>(registration, 10);
    auto bySpec = std::make_shared<Msg::CGetRemainingTimeBySpecRequest>();
    bySpec->SetTimeEvent(timeEvent);
    const auto none = receiver->SendRequestAs<Msg::CGetRemainingTimeResponse>(bySpec, 10);
    // An unknown definition gets a normal response with zero seconds and no date, whereas a query
    // by unknown user data is refused with an exception.
    EXPECT_EQ(none->GetRemainingSeconds(), 0);
    EXPECT_TRUE(none->GetNextOccurrence().is_not_a_date_time());
    // The start itself is an occurrence and counts. A search finds only later times, so the second
    // subtracted from the stored start lets it be found.
    EXPECT_EQ(Remaining(1)->GetNextOccurrence(), pt::time_from_string("2030-01-01 00:00:00"));

    auto occurrences = std::make_shared<Msg::CGetNextOccurrencesByUserDataRequest>();
    occurrences->SetUserData(std::make_shared<CTickMessage>(1));
    occurrences->SetCount(3);
    auto list = receiver->SendRequestAs<Msg::CGetNextOccurrencesByUserDataResponse>(occurrences, 10);
    ASSERT_EQ(list->GetOccurrences().size(), 3u);
    // This list counts from the clock's present time, 00:00:01, and not from the event's start in
    // 2030.
    EXPECT_EQ(UtcTimeToPtime(list->GetOccurrences()[0]), pt::time_from_string("2026-01-01 01:00:00"));
    EXPECT_EQ(UtcTimeToPtime(list->GetOccurrences()[2]), pt::time_from_string("2026-01-01 03:00:00"));
    occurrences = std::make_shared<Msg::CGetNextOccurrencesByUserDataRequest>();
    occurrences->SetUserData(std::make_shared<CTickMessage>(1));
    occurrences->SetCount(0);
    EXPECT_TRUE(receiver->SendRequestAs<Msg::CGetNextOccurrencesByUserDataResponse>(occurrences, 10)
                    ->GetOccurrences()
                    .empty());

    auto lastTick = std::make_shared<Msg::CGetLastTickRequest>();
    lastTick->SetTimeEvent(MakeTimeEvent("0 0 12 * * ?"));
    // A schedule without a last year goes on for ever, which the response expresses as a flag
    // instead of a date.
    EXPECT_TRUE(receiver->SendRequestAs<Msg::CGetLastTickResponse>(lastTick, 10)->GetNoLastTick());

    auto range = std::make_shared<Msg::CGetNextTimeRangeRequest>();
    Brix::Common::DataDefinition::Scheduler::CronTimeRange noon;
    noon.set_rangestartcron("0 0 12 * * ?");
    noon.set_durationseconds(3600);
    noon.set_isutc(true);
    range->SetTimeRanges({noon});
    // 12:30 lies inside the hour that begins at noon, so the range already running is returned,
    // with a start earlier than the time asked for.
    range->SetStartTime(PtimeToUtcTime(pt::time_from_string("2026-05-04 12:30:00")));
    const auto found = receiver->SendRequestAs<Msg::CGetNextTimeRangeResponse>(range, 10);
    EXPECT_TRUE(found->GetFound());
    EXPECT_EQ(UtcTimeToPtime(found->GetRangeStart()), pt::time_from_string("2026-05-04 12:00:00"));

    // An empty user data registers no sleep event and only logs.
    RegisterSleepEvent(5, 2);
    auto empty = std::make_shared<Msg::CRegisterSleepEvent>();
    receiver->SendMessage(empty);
    // Also serves as a barrier: its answer shows that the empty registration before it has been
    // handled, so the log can be checked.
    EXPECT_EQ(Remaining(2)->GetRemainingSeconds(), 5);
    EXPECT_TRUE(Logged("Cannot register sleep event. User data is null."));
    EXPECT_EQ(scheduler->GetTimeScheduler()->GetEventIds().size(), 2u);

    // After prepare-to-stop the remaining-time queries are refused.
    scheduler->PrepareStop();
    EXPECT_THAT([&] { Remaining(2); }, ThrowsMessage<Brix::Common::Module::CInterModuleExceptionDefault>(
                                           "Scheduler is not ticking. Shutdown in progress. "
                                           "[Method=MsgGetRemainingTimeByUserData;Message=]"));
}

TEST_F(SchedulerModuleTest, TimeZoneListNeedsATranslator)
{
    // The fixture's resources provide no translator. The requester gets the exception, and the
    // scheduler logs the same text after a prefix of its own.
    auto request = std::make_shared<Msg::CGetAllTimeZoneDetailsRequest>();
    EXPECT_THAT([&] { receiver->SendRequest(request, 10); },
                ThrowsMessage<Brix::Common::Module::CInterModuleExceptionDefault>(
                    "MsgGetAllTimeZoneDetails: Translator is not available."));
    EXPECT_TRUE(
        Logged("MsgGetAllTimeZone details exception:MsgGetAllTimeZoneDetails: Translator is not available."));
}

// The list comes from the translator's time-zone database, in the request's
// locale at the scheduler clock's UTC time cut to the second, and is sealed.
TEST(SchedulerTimeZoneTest, TimeZoneListComesFromTheTranslatorsDatabase)
{
    CTempDirectory root;
    const auto programData = root.Path().string() + "/data/";
    InstallLanguagePackage(programData);
    auto collection = std::make_shared<Brix::Common::Library::Service::CResourceCollection>();
    collection->AddResource(std::make_shared<Brix::Kernel::Common::CBus>(), false);
    collection->AddResource(std::make_shared<Brix::Kernel::Common::CIdGenerator>(), false);
    collection->AddResource(std::make_shared<CTestInstallConfiguration>(root.Path().string() + "/"), false);
    collection->AddResource(std::make_shared<CTestConfiguration>(), false);
    // Built from the collection itself, so the resources it may look up there are added before it.
    collection->AddResource(std::make_shared<Brix::Translator::Server::CTranslatorResource>(*collection),
                            false);

    auto clock = std::make_shared<CFakeSchedulerClock>(pt::time_from_string("2026-07-01 12:00:05.750"));
    auto scheduler = std::make_shared<CSchedulerModule>(clock);
    auto receiver = std::make_shared<CTickReceiver>();
    scheduler->Initialize(collection);
    receiver->Initialize(collection);
    scheduler->Start();
    receiver->Start();

    auto request = std::make_shared<Msg::CGetAllTimeZoneDetailsRequest>();
    request->SetLocale("de");
    const auto response = receiver->SendRequestAs<Msg::CGetAllTimeZoneDetailsResponse>(request, 10);
    EXPECT_TRUE(response->IsReadOnly());

    // Asks the database directly for the same locale, with the clock's .750 seconds already cut
    // off.
    const auto expected = Brix::Translator::Server::CTimeZoneDatabase().GetAllTimeZoneDetails(
        "de", pt::time_from_string("2026-07-01 12:00:05"), true);
    // Two empty lists would also agree, and the loop would then compare nothing.
    ASSERT_FALSE(expected.empty());
    // Selects the const accessor, which suits a response that is read-only.
    const auto& details = std::as_const(*response).GetTimeZoneDetails();
    // Has to stop the test on a mismatch, as the loop indexes one list by the size of the other.
    ASSERT_EQ(details.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        // Comparing the serialized form covers every field that is set, without naming them one by
        // one.
        EXPECT_EQ(details[i].SerializeAsString(), expected[i].SerializeAsString()) << i;
    }
    // There is no fixture to clean up here, so the test follows the same order itself: first the
    // receiver, then the scheduler.
    receiver.reset();
    scheduler->Stop(true);
}

}  // namespace
}  // namespace Brix::Testing
