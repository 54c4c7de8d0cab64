#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/optional.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "DataDefinition/Scheduler/TimeEvent.pb.h"
#include "DataDefinition/Scheduler/crontimerange_proto.pb.h"
#include "automation/scheduler/CrontabScheduler.h"
#include "automation/scheduler/SchedulerClock.h"
#include "automation/scheduler/TickHandler.h"

namespace Brix::Scheduler
{

/// The engine of the scheduler module: a table of sleep events (one tick
/// after some seconds) and time events (a tick at each occurrence of a cron
/// schedule), one timer per event, and two threads: "Scheduler::TimerService"
/// runs every timer expiry and delivers the ticks, "Scheduler::TimeObserverMain"
/// watches the system clock for jumps and re-plans the table after one.
///
/// Registrations, queries and StopTicking may come from any thread. Clocks
/// and waits come from the given ISchedulerClock. The scheduler must not be
/// destroyed on one of its own threads.
class CTimeScheduler : public ITimeChangeObserver
{
public:
    using TimeEvent = Brix::Common::DataDefinition::Scheduler::TimeEvent;
    using CronTimeRange = Brix::Common::DataDefinition::Scheduler::CronTimeRange;
    using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;
    using UserContextPtr = std::shared_ptr<Brix::Common::Security::CUserContext>;
    using ptime = boost::posix_time::ptime;

    /// An event's own timer in the timer loop: its expiry (UTC) and whether a
    /// wait on it is pending.
    struct Timer
    {
        ptime expiry;
        bool pending = false;
    };

    /// One entry of the table.
    struct TimeEventDesc
    {
        CCrontabSchedulerPtr cronScheduler;
        TimeEvent timeEvent;
        MessagePtr userData;
        UserContextPtr userContext;
        std::shared_ptr<Timer> timer = std::make_shared<Timer>();
        ptime occurrence;
        std::uint32_t tickCount = 0;
        bool isSleepEvent = false;
        std::uint32_t sleepInterval = 0;
    };
    using TimeEventDescPtr = std::shared_ptr<TimeEventDesc>;

    /// Starts TimeObserverMain, then TimerService.
    explicit CTimeScheduler(ISchedulerClockPtr clock = std::make_shared<CSystemSchedulerClock>());
    /// Clears the table and ends both threads.
    ~CTimeScheduler() override;

    CTimeScheduler(const CTimeScheduler&) = delete;
    CTimeScheduler& operator=(const CTimeScheduler&) = delete;

    bool IsTicking() const;
    /// Final: no expiry delivers a tick afterwards.
    void StopTicking();
    void AddTickHandler(const std::shared_ptr<ITickHandler>& handler);

    /// Throws CCrontabNoEventException "User data is NULL" for empty user data.
    void RegisterSleepEvent(std::uint32_t seconds, const MessagePtr& userData,
                            const UserContextPtr& userContext);
    /// Validates, stores and arms a time event; replaces an entry with equal
    /// user data.
    void RegisterTimeEvent(const CCrontabSchedulerPtr& cronScheduler, const TimeEvent& timeEvent,
                           const MessagePtr& userData, const UserContextPtr& userContext);
    /// Removes the first entry with equal user data; nothing when none.
    void DeleteTab(const MessagePtr& userData);
    std::int64_t GetRemainingTimeByUserData(const MessagePtr& userData, ptime& nextTick);
    std::int64_t GetRemainingTimeBySpec(const TimeEvent& timeEvent, ptime& nextTick);
    std::vector<ptime> GetNextOccurrences(const MessagePtr& userData, const ptime& start,
                                          std::uint64_t count);

    void NotifyTimeChanged(std::int64_t delta) override;

    // Occurrences of time events.
    ptime ComputeNextOccurrence(TimeEventDesc& desc) const;
    ptime ComputeFollowingOccurrence(const TimeEventDesc& desc, ptime t) const;
    static ptime ApplyDelay(std::int32_t delay, const ptime& next, const ptime& following);
    void ValidateTimeEvent(const CCrontabScheduler& cronScheduler, const TimeEvent& timeEvent,
                           bool validatedByAgent) const;
    boost::optional<ptime> GetLastTick(const TimeEvent& timeEvent) const;
    boost::optional<std::pair<ptime, ptime>> GetNextTimeRange(const std::vector<CronTimeRange>& ranges,
                                                              const ptime& referenceUtc) const;

    // Clock values.
    ptime UtcNow() const;
    ptime UtcNowSeconds() const;
    ptime LocalNow() const;
    /// The UTC time of the local time t, by the offset in force at t.
    ptime LocalToUtc(const ptime& t) const;
    /// The local time of the UTC time t, by the offset in force at t.
    ptime UtcToLocal(const ptime& t) const;

    /// The ids in the table, ascending.
    std::vector<std::uint64_t> GetEventIds() const;

private:
    ptime NowIn(const TimeEvent& timeEvent) const;
    ptime StartOf(const TimeEvent& timeEvent) const;
    static ptime EndOf(const TimeEvent& timeEvent);

    // With the table lock held.
    void FinadAndDeleteUserData(const MessagePtr& userData);
    std::map<std::uint64_t, TimeEventDescPtr>::iterator FindByUserData(const MessagePtr& userData);
    /// Cancels the entry's pending wait and removes it, with the caller's two
    /// log lines (each takes the id).
    void CancelAndErase(std::map<std::uint64_t, TimeEventDescPtr>::iterator it, const char* cancelLine,
                        const char* eraseLine);
    void RegisterSleepEventWithTimer(std::uint32_t seconds, TimeEventDesc& desc, std::uint64_t id);
    void RegisterEventWithTimer(ptime time, TimeEventDesc& desc, std::uint64_t id, bool utc, bool rearmOnly,
                                const std::string& description);
    void ArmTimer(Timer& timer, const ptime& expiry);
    ptime ArmingTime(const TimeEventDesc& desc, const ptime& occurrence) const;
    void ProcessTimerEvent(std::uint64_t id);
    void NotifyTickHandlers(const TimeEventDesc& desc);
    void FlushScheduledEvents();
    static std::string DescribeEvent(const TimeEventDesc& desc);
    std::int64_t RemainingSeconds(const Timer& timer, ptime& nextTick) const;

    // Expiry handlers, on TimerService.
    template <class Body>
    void RunExpiry(const char* handler, std::uint64_t id, Body body);
    void SleepEventHandler(std::uint64_t id);
    void TimerHandler(std::uint64_t id);

    void TimerService();
    void TimeObserverMain();
    void TimeObserverPass(std::chrono::nanoseconds& dumpDeadline);

    ISchedulerClockPtr m_clock;
    ptime m_lastSystemTime;
    std::chrono::nanoseconds m_lastSteadyTime;

    mutable std::mutex m_tableMutex;
    std::map<std::uint64_t, TimeEventDescPtr> m_eventDescriptionMap;
    std::condition_variable m_tableNotEmpty;
    std::condition_variable m_timerChanged;
    std::condition_variable m_observerWake;
    bool m_stopping = false;
    std::uint64_t m_lastEventId = 0;

    std::mutex m_handlerMutex;
    std::vector<std::shared_ptr<ITickHandler>> m_tickHandlers;

    mutable std::mutex m_tickingMutex;
    bool m_ticking = true;

    std::thread m_timeObserverMain;
    std::thread m_timerService;
};

}  // namespace Brix::Scheduler
