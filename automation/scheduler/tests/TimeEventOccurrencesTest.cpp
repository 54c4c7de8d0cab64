/*
 * Runs the time scheduler against a fake clock, so that each expected tick is a fixed date. A test
 * that needs a scheduler calls SetNow first, because the fixture's pointers are empty until then.
 * Pure date questions go straight to the scheduler, through Next or its own query methods, and arm
 * no timer. The registering tests move the shared clock instead and let the timers settle before
 * they read tick counts, log lines or the remaining event ids.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "automation/scheduler/CrontabExceptions.h"
#include "automation/scheduler/CrontabParser.h"
#include "automation/scheduler/TimeConversion.h"
#include "automation/scheduler/TimeScheduler.h"
#include "automation/scheduler/tests/FakeSchedulerClock.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/PingMessages.h"
#include "kernel/testing/TestResources.h"

namespace Brix::Testing
{

using namespace Brix::Scheduler;
namespace
{

namespace pt = boost::posix_time;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using TimeEvent = CTimeScheduler::TimeEvent;

pt::ptime T(const char* text)
{
    return pt::time_from_string(text);
}

// Registration and validation take the parsed schedule beside the event that holds the cron text,
// so a test has to give the same text here and to Event.
CCrontabSchedulerPtr Schedule(std::string text)
{
    CCrontabParser parser;
    return std::make_shared<CCrontabScheduler>(parser.Parse(text));
}

// Without a start the field stays unset rather than zero, which matters to validation: an unset
// start makes the search begin at the clock's time.
TimeEvent Event(const std::string& cron, const char* start = nullptr)
{
    TimeEvent event;
    event.set_timespecification(cron);
    event.set_utclocal(true);
    if (start != nullptr)
    {
        *event.mutable_starttime() = PtimeToUtcTime(T(start));
    }
    return event;
}

class CCountingTickHandler : public ITickHandler
{
public:
    void Tick(std::shared_ptr<Brix::Common::Kernel::IMessage>,
              std::shared_ptr<Brix::Common::Security::CUserContext>) override
    {
        ++ticks;
    }
    // Atomic, so that the test can read the count even when ticks arrive on another thread.
    std::atomic<int> ticks{0};
};

class TimeEventOccurrencesTest : public ::testing::Test
{
protected:
    // The test and the scheduler share one clock object; advancing it here is what makes the
    // scheduler's timers expire.
    void SetNow(const char* now)
    {
        clock = std::make_shared<CFakeSchedulerClock>(T(now));
        scheduler = std::make_unique<CTimeScheduler>(clock);
    }

    // Parses the schedule from the event's own text, so the two cannot differ, and asks without
    // registering: no id is taken and nothing has to be cleaned up.
    pt::ptime Next(const TimeEvent& event)
    {
        CTimeScheduler::TimeEventDesc desc;
        desc.cronScheduler = Schedule(event.timespecification());
        desc.timeEvent = event;
        return scheduler->ComputeNextOccurrence(desc);
    }

    // Declared before the scheduler, so it is destroyed after it and outlives the scheduler's use
    // of it.
    std::shared_ptr<CFakeSchedulerClock> clock;
    std::unique_ptr<CTimeScheduler> scheduler;
};

TEST_F(TimeEventOccurrencesTest, NextOccurrenceCountsAMatchingStartAndSkipsThePast)
{
    SetNow("2026-01-08 10:30:00");
    EXPECT_EQ(Next(Event("0 0 12 * * ?", "2026-03-01 12:00:00")), T("2026-03-01 12:00:00"));
    // One second past noon misses that day's occurrence, while a start exactly at noon is itself
    // the first occurrence.
    EXPECT_EQ(Next(Event("0 0 12 * * ?", "2026-03-01 12:00:01")), T("2026-03-02 12:00:00"));
    // A week back, hourly: four past hours are stepped through, then the
    // search jumps to now.
    EXPECT_EQ(Next(Event("0 0 * * * ?", "2026-01-01 00:00:00")), T("2026-01-08 11:00:00"));

    auto never = Event("0 0 * * * ?");
    // A count set to zero means no occurrence at all, unlike an unset count, which puts no limit
    // on the event.
    never.mutable_range()->set_rangedefinitionoccurences(0);
    EXPECT_TRUE(Next(never).is_not_a_date_time());
    EXPECT_THAT(
        [&]
        {
            scheduler->RegisterTimeEvent(Schedule("0 0 * * * ?"), never,
                                         std::make_shared<Brix::Testing::CNotice>(), nullptr);
        },
        ThrowsMessage<CCrontabNoEventException>("No next occurrence event."));
    // The refused registration must not leave an id behind.
    EXPECT_TRUE(scheduler->GetEventIds().empty());
}

TEST_F(TimeEventOccurrencesTest, DelayIsCheckedAgainstTheIntervalAndDrawnBelowIt)
{
    const auto next = T("2026-01-01 00:00:00");
    EXPECT_THAT(
        [&] { CTimeScheduler::ApplyDelay(10, next, next + pt::seconds(5)); },
        ThrowsMessage<CCrontabValidationException>("Delay greater than time inverval between ticks."));
    EXPECT_EQ(CTimeScheduler::ApplyDelay(0, next, next + pt::seconds(5)), next);
    // A delay of zero or less returns the time unchanged, here even though there is no following
    // tick to measure the interval against.
    EXPECT_EQ(CTimeScheduler::ApplyDelay(-3, next, pt::not_a_date_time), next);
    // The offset is drawn below the delay, so a delay of 1 leaves only an offset of 0.
    EXPECT_EQ(CTimeScheduler::ApplyDelay(1, next, next + pt::seconds(5)), next);
    for (int i = 0; i < 20; ++i)
    {
        // The offset is random, hence the repetition; with a delay of 5 the result may equal the
        // planned time but never reach five seconds after it.
        const auto delayed = CTimeScheduler::ApplyDelay(5, next, next + pt::seconds(10));
        EXPECT_GE(delayed, next);
        EXPECT_LT(delayed, next + pt::seconds(5));
    }
}

TEST_F(TimeEventOccurrencesTest, ValidationTellsNeverFromPast)
{
    SetNow("2026-01-01 06:00:00");
    const auto only2020 = Schedule("0 0 0 * * ? 2020");
    // From the 2019 start the search finds the 2020 dates, all before now, so the event counts as
    // past. Without a start the search begins in 2026 and finds nothing, which is the other
    // exception.
    EXPECT_THAT(
        [&]
        { scheduler->ValidateTimeEvent(*only2020, Event("0 0 0 * * ? 2020", "2019-06-01 00:00:00"), false); },
        ThrowsMessage<CCrontabTimeInPastException>("Events are in the past"));
    EXPECT_THAT([&] { scheduler->ValidateTimeEvent(*only2020, Event("0 0 0 * * ? 2020"), false); },
                ThrowsMessage<CCrontabNoEventException>("The event never occurs"));
    // Agents reckon with a margin of 12 hours for their own time zones.
    const auto lastEvening = Schedule("0 0 20 * * ? 2025");
    EXPECT_THROW(scheduler->ValidateTimeEvent(*lastEvening, Event("0 0 20 * * ? 2025"), false),
                 CCrontabNoEventException);
    // The last occurrence is 2025-12-31 20:00, ten hours before now. Reckoned from twelve hours
    // back, 18:00 that evening, it still lies ahead.
    EXPECT_NO_THROW(scheduler->ValidateTimeEvent(*lastEvening, Event("0 0 20 * * ? 2025"), true));
}

TEST_F(TimeEventOccurrencesTest, LastTickOfADefinition)
{
    SetNow("2026-01-01 00:00:00");
    // An event with no count, end or final year has no last tick, and the empty result says so.
    EXPECT_FALSE(scheduler->GetLastTick(Event("0 0 12 * * ?")));

    auto counted = Event("0 0 12 * * ?", "2026-02-01 12:00:00");
    counted.mutable_range()->set_rangedefinitionoccurences(3);
    counted.set_delay(5);
    // Three noons from February 1 end on February 3. The whole delay of 5 seconds is added, not a
    // drawn one, so the result is an upper bound for the real tick.
    EXPECT_EQ(*scheduler->GetLastTick(counted), T("2026-02-03 12:00:05"));

    auto ended = Event("0 0 12 * * ?", "2026-02-01 00:00:00");
    *ended.mutable_range()->mutable_rangedefinitionendtime() = PtimeToUtcTime(T("2026-02-10 08:00:00"));
    // The end at 08:00 on February 10 comes before that day's noon, so the day before holds the
    // last tick.
    EXPECT_EQ(*scheduler->GetLastTick(ended), T("2026-02-09 12:00:00"));

    EXPECT_EQ(*scheduler->GetLastTick(Event("0 0 12 * * ? 2030")), T("2030-12-31 12:00:00"));

    auto none = Event("0 0 12 * * ?");
    none.mutable_range()->set_rangedefinitionoccurences(0);
    // A zero count throws, as an empty result would read as an event without end.
    EXPECT_THAT([&] { scheduler->GetLastTick(none); },
                ThrowsMessage<std::runtime_error>(
                    StartsWith("The timeEvent never starts, due to numOfOccurences is 0: ")));
    auto past = Event("0 0 12 * * ? 2020", "2026-01-01 00:00:00");
    past.mutable_range()->set_rangedefinitionoccurences(2);
    EXPECT_THAT([&] { scheduler->GetLastTick(past); },
                ThrowsMessage<std::runtime_error>(testing::EndsWith(" never ticks")));
}

TEST_F(TimeEventOccurrencesTest, CurrentOrNextTimeRange)
{
    SetNow("2026-01-01 00:00:00");
    CTimeScheduler::CronTimeRange noon;
    noon.set_rangestartcron("0 0 12 * * ?");
    noon.set_durationseconds(3600);
    noon.set_isutc(true);
    CTimeScheduler::CronTimeRange evening = noon;
    evening.set_rangestartcron("0 0 18 * * ?");

    // 12:30 lies inside the noon range, which wins although the evening range is listed first. The
    // time passed in decides, not the clock, which stands in January.
    const auto current = scheduler->GetNextTimeRange({evening, noon}, T("2026-05-04 12:30:00"));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->first, T("2026-05-04 12:00:00"));
    EXPECT_EQ(current->second, T("2026-05-04 13:00:00"));
    // The end of a range is exclusive: at 13:00 the noon range is over and the next day's is
    // returned.
    const auto next = scheduler->GetNextTimeRange({noon}, T("2026-05-04 13:00:00"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->first, T("2026-05-05 12:00:00"));

    CTimeScheduler::CronTimeRange past = noon;
    past.set_rangestartcron("0 0 12 * * ? 2020");
    EXPECT_FALSE(scheduler->GetNextTimeRange({past}, T("2026-05-04 13:00:00")));
    past.set_rangestartcron("0 0 12 * *");
    EXPECT_THROW(scheduler->GetNextTimeRange({past}, T("2026-05-04 13:00:00")), CCrontabValidationException);
}

TEST_F(TimeEventOccurrencesTest, CountedEventTicksItsOccurrencesAndLeaves)
{
    SetNow("2026-01-01 00:00:01");
    auto handler = std::make_shared<CCountingTickHandler>();
    scheduler->AddTickHandler(handler);
    auto event = Event("*/10 * * * * ?");
    event.mutable_range()->set_rangedefinitionoccurences(3);
    scheduler->RegisterTimeEvent(Schedule("*/10 * * * * ?"), event,
                                 std::make_shared<Brix::Testing::CNotice>(), nullptr);
    EXPECT_EQ(scheduler->GetEventIds(), std::vector<std::uint64_t>{1});
    for (int i = 0; i < 3; ++i)
    {
        // From second 1 the steps reach 11, 21 and 31, so each passes exactly one tick, at 10, 20
        // and 30. The timers settle before the next step.
        clock->Advance(std::chrono::seconds(10));
        ASSERT_TRUE(clock->SettleTimers());
    }
    EXPECT_EQ(handler->ticks, 3);
    EXPECT_TRUE(scheduler->GetEventIds().empty());
}

TEST_F(TimeEventOccurrencesTest, RemainingTimeBySpecNeedsAUniqueDefinition)
{
    SetNow("2026-01-01 00:00:01");
    const auto event = Event("0 0 * * * ?");
    pt::ptime next;
    // No match is no error: the result is 0 and the time is not a date.
    EXPECT_EQ(scheduler->GetRemainingTimeBySpec(event, next), 0);
    EXPECT_TRUE(next.is_not_a_date_time());
    // Takes id 1 but must not count as a match for the definition looked up below.
    scheduler->RegisterSleepEvent(5, std::make_shared<Brix::Testing::CPingRequest>(), nullptr);
    scheduler->RegisterTimeEvent(Schedule("0 0 * * * ?"), event, std::make_shared<Brix::Testing::CNotice>(),
                                 nullptr);
    EXPECT_EQ(scheduler->GetRemainingTimeBySpec(event, next), 3599);
    EXPECT_EQ(next, T("2026-01-01 01:00:00"));
    // The same definition with another message makes a second match, since the lookup compares the
    // definition and not the message.
    scheduler->RegisterTimeEvent(Schedule("0 0 * * * ?"), event,
                                 std::make_shared<Brix::Testing::CPingResponse>(), nullptr);
    EXPECT_THAT([&] { scheduler->GetRemainingTimeBySpec(event, next); },
                ThrowsMessage<std::runtime_error>("The time event is not unique!"));
    EXPECT_THAT([&] { scheduler->GetRemainingTimeBySpec(TimeEvent(), next); },
                ThrowsMessage<std::runtime_error>("Cannot serialize timeEvent to string"));
    EXPECT_EQ(scheduler->GetEventIds(), (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST_F(TimeEventOccurrencesTest, ReplanningAfterAJumpRemovesEndedEventsAndLeavesCompletedWaits)
{
    SetNow("2026-01-01 00:00:01");
    Brix::Testing::CLogCapture log;
    auto ending = Event("0 0 * * * ?");
    *ending.mutable_range()->mutable_rangedefinitionendtime() = PtimeToUtcTime(T("2026-01-01 05:00:00"));
    scheduler->RegisterTimeEvent(Schedule("0 0 * * * ?"), ending, std::make_shared<Brix::Testing::CNotice>(),
                                 nullptr);
    scheduler->RegisterTimeEvent(Schedule("0 0 * * * ?"), Event("0 0 * * * ?"),
                                 std::make_shared<Brix::Testing::CPingRequest>(), nullptr);
    // With ticking stopped the expiries the jump passes complete without a
    // tick and leave both entries unarmed.
    scheduler->StopTicking();
    clock->AdvanceWithJump(std::chrono::seconds(0), std::chrono::seconds(86400));
    ASSERT_TRUE(clock->SettleTimers());

    // The clock now stands at 2026-01-02 00:00:01. The first event ended at 05:00 the day before
    // and is erased; the second is planned anew for 01:00.
    scheduler->NotifyTimeChanged(86400);
    EXPECT_TRUE(log.Contains("NotifyTimeChanged: Erasing time event id: 1"));
    EXPECT_TRUE(log.Contains("NotifyTimeChanged : Event description map: erasing id: 1"));
    EXPECT_TRUE(log.Contains(
        "NotifyTimeChanged: Adjusting next occurrence of time event id: 2 to be at: 2026-Jan-02 01:00:00"));
    EXPECT_TRUE(
        log.Contains("RegisterEventWithTimer: failed for time 2026-Jan-02 01:00:00 because operation was "
                     "already performed"));
    // The second event stays listed although its timer could not be armed again.
    EXPECT_EQ(scheduler->GetEventIds(), std::vector<std::uint64_t>{2});
}

// The operating system shows the thread names cut to 15 characters.
std::multiset<std::string> ThreadNames()
{
    // A multiset, because several threads may carry the same name.
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        // If a thread ends before its file is opened, the read fails and an empty name is
        // inserted, which does no harm to the search.
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

TEST_F(TimeEventOccurrencesTest, ThreadsCarryTheirNames)
{
    SetNow("2026-01-01 00:00:00");
    bool named = false;
    // A new thread may take its name only after the constructor has returned, so the names are
    // read repeatedly, up to a bound, until one reading holds both.
    for (int i = 0; i < 100000 && !named; ++i)
    {
        const auto names = ThreadNames();
        named = names.count("TimerService") != 0 && names.count("TimeObserverMai") != 0;
        std::this_thread::yield();
    }
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace Brix::Testing
