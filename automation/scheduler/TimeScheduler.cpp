/*
 * Keeps a table of scheduled events and delivers their ticks from a timer thread. Registering
 * stores a descriptor under a new id and arms its timer with a UTC expiry; TimerService picks the
 * earliest pending timer, waits for it and runs the matching handler by id. A sleep event is
 * erased after its tick, while a time event is planned again until it has no further occurrence.
 * m_tableMutex guards the table, its timers, the id counter and m_stopping. The ticking and
 * handler mutexes may be taken while it is held, so code holding either of them must not go on to
 * take the table lock.
 */
#include "automation/scheduler/TimeScheduler.h"

#include <spdlog/spdlog.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "automation/scheduler/CrontabExceptions.h"
#include "automation/scheduler/SchedulerLogger.h"
#include "automation/scheduler/ThreadName.h"
#include "automation/scheduler/TimeConversion.h"
#include "kernel/interfaces/Bus.h"
#include "messages/base/IMessage.h"

namespace Brix::Scheduler
{

namespace pt = boost::posix_time;

// The initializers read m_clock, not the moved-from parameter, which relies on m_clock being
// declared before the two time members. The threads start in the body, once the members they use
// have been constructed.
CTimeScheduler::CTimeScheduler(ISchedulerClockPtr clock)
    : m_clock(std::move(clock)),
      m_lastSystemTime(WholeSeconds(m_clock->UtcNow())),
      m_lastSteadyTime(m_clock->SteadyNow())
{
    m_timeObserverMain = std::thread([this] { TimeObserverMain(); });
    try
    {
        m_timerService = std::thread([this] { TimerService(); });
    }
    catch (...)
    {
        {
            // The destructor does not run when a constructor throws, and destroying a joinable
            // std::thread ends the program. The observer thread therefore has to be told to stop
            // and joined here before the exception goes on.
            std::lock_guard lock(m_tableMutex);
            m_stopping = true;
        }
        m_tableNotEmpty.notify_all();
        m_observerWake.notify_all();
        m_timeObserverMain.join();
        throw;
    }
}

CTimeScheduler::~CTimeScheduler()
{
    // Takes over the entries so that they, and the messages they hold, are released when this
    // function returns: after both threads have ended and without the table lock.
    std::map<std::uint64_t, TimeEventDescPtr> entries;
    {
        std::lock_guard lock(m_tableMutex);
        GetSchedulerLogger()->debug("~CTimeScheduler: Clearing the event description map");
        entries.swap(m_eventDescriptionMap);
        m_stopping = true;
    }
    m_tableNotEmpty.notify_all();
    m_observerWake.notify_all();
    m_timerChanged.notify_all();
    m_timeObserverMain.join();
    m_timerService.join();
}

bool CTimeScheduler::IsTicking() const
{
    std::lock_guard lock(m_tickingMutex);
    return m_ticking;
}

void CTimeScheduler::StopTicking()
{
    std::lock_guard lock(m_tickingMutex);
    m_ticking = false;
}

void CTimeScheduler::AddTickHandler(const std::shared_ptr<ITickHandler>& handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_tickHandlers.push_back(handler);
}

std::vector<std::uint64_t> CTimeScheduler::GetEventIds() const
{
    std::lock_guard lock(m_tableMutex);
    std::vector<std::uint64_t> ids;
    for (const auto& entry : m_eventDescriptionMap)
    {
        ids.push_back(entry.first);
    }
    return ids;
}

// Linear search in id order, so the lowest matching id wins. userData must not be null, as it is
// dereferenced. Entries without a descriptor are skipped, so callers may dereference the
// descriptor of a found entry.
std::map<std::uint64_t, CTimeScheduler::TimeEventDescPtr>::iterator CTimeScheduler::FindByUserData(
    const MessagePtr& userData)
{
    for (auto it = m_eventDescriptionMap.begin(); it != m_eventDescriptionMap.end(); ++it)
    {
        if (it->second && it->second->userData && it->second->userData->IsEqual(*userData))
        {
            return it;
        }
    }
    return m_eventDescriptionMap.end();
}

// Makes room for a new registration: an entry with equal user data is dropped, so registering
// again replaces instead of adding. Finding none is not an error, but null user data is.
void CTimeScheduler::FinadAndDeleteUserData(const MessagePtr& userData)
{
    if (!userData)
    {
        throw CCrontabNoEventException("User data is NULL");
    }
    const auto it = FindByUserData(userData);
    if (it != m_eventDescriptionMap.end())
    {
        CancelAndErase(it, "FinadAndDeleteUserData: Timer: Canceling id: {}",
                       "FinadAndDeleteUserData: Event description map: Erasing id: {}");
    }
}

void CTimeScheduler::CancelAndErase(std::map<std::uint64_t, TimeEventDescPtr>::iterator it,
                                    const char* cancelLine, const char* eraseLine)
{
    // A cancelled wait completes without a tick.
    GetSchedulerLogger()->debug(fmt::runtime(cancelLine), it->first);
    if (it->second)
    {
        // The timer loop looks only at pending timers. It is not woken here: at worst it wakes at
        // the old expiry, scans again and finds other work or none.
        it->second->timer->pending = false;
    }
    GetSchedulerLogger()->debug(fmt::runtime(eraseLine), it->first);
    m_eventDescriptionMap.erase(it);
}

// The wake-up is needed because the loop may be waiting for a later expiry. If it waits for 10:05
// and 10:01 is armed here, it has to scan again to pick the earlier one. Arming a pending timer
// simply replaces its expiry.
void CTimeScheduler::ArmTimer(Timer& timer, const ptime& expiry)
{
    timer.expiry = expiry;
    timer.pending = true;
    m_timerChanged.notify_all();
}

void CTimeScheduler::RegisterSleepEvent(std::uint32_t seconds, const MessagePtr& userData,
                                        const UserContextPtr& userContext)
{
    auto desc = std::make_shared<TimeEventDesc>();
    desc->isSleepEvent = true;
    desc->sleepInterval = seconds;
    desc->userData = userData;
    desc->userContext = userContext;
    {
        std::lock_guard lock(m_tableMutex);
        // Throws on null user data before an id is used or an entry stored, so a refused
        // registration leaves the table as it was.
        FinadAndDeleteUserData(userData);
        const auto id = ++m_lastEventId;
        m_eventDescriptionMap[id] = desc;
        m_tableNotEmpty.notify_all();
        RegisterSleepEventWithTimer(seconds, *desc, id);
    }
    GetSchedulerLogger()->debug("New sleep event was registered.");
}

void CTimeScheduler::RegisterSleepEventWithTimer(std::uint32_t seconds, TimeEventDesc& desc, std::uint64_t id)
{
    const auto expiry = m_clock->UtcNow() + pt::seconds(seconds);
    GetSchedulerLogger()->debug("RegisterSleepEventWithTimer: next occurence of id: {} at: {}", id,
                                TimeText(expiry));
    ArmTimer(*desc.timer, expiry);
}

// Turns an occurrence into the time to arm for. With a delay, the occurrence after it is computed
// too, because ApplyDelay takes both. The result is still in the event's own time, local or UTC,
// and may be not_a_date_time.
CTimeScheduler::ptime CTimeScheduler::ArmingTime(const TimeEventDesc& desc, const ptime& occurrence) const
{
    if (!desc.timeEvent.has_delay())
    {
        return occurrence;
    }
    return ApplyDelay(desc.timeEvent.delay(), occurrence, ComputeFollowingOccurrence(desc, occurrence));
}

// Validation, the first occurrence and the end-time check all come before the table is touched, so
// an event refused by them leaves an existing entry with equal user data in place and armed.
void CTimeScheduler::RegisterTimeEvent(const CCrontabSchedulerPtr& cronScheduler, const TimeEvent& timeEvent,
                                       const MessagePtr& userData, const UserContextPtr& userContext)
{
    ValidateTimeEvent(*cronScheduler, timeEvent, false);
    auto desc = std::make_shared<TimeEventDesc>();
    desc->cronScheduler = cronScheduler;
    desc->timeEvent = timeEvent;
    desc->userData = userData;
    desc->userContext = userContext;
    const auto first = ComputeNextOccurrence(*desc);
    if (first.is_not_a_date_time())
    {
        throw CCrontabNoEventException("No next occurrence event.");
    }
    GetSchedulerLogger()->debug("Starting the add of a new Tab at: {}", TimeText(first));
    // The comparison is strict: a first occurrence exactly at the end time is accepted. The delay
    // plays no part here, as the undelayed occurrence is compared.
    if (timeEvent.has_range() && timeEvent.range().has_rangedefinitionendtime() &&
        UtcTimeToPtime(timeEvent.range().rangedefinitionendtime()) < first)
    {
        throw CCrontabNoEventException(TimeText(first) + " is after EndTime");
    }
    ptime armingTime;
    {
        std::lock_guard lock(m_tableMutex);
        FinadAndDeleteUserData(userData);
        const auto id = ++m_lastEventId;
        // The entry must be in the table before it is armed: a time already past leads straight to
        // ProcessTimerEvent, which looks the entry up by id.
        m_eventDescriptionMap[id] = desc;
        m_tableNotEmpty.notify_all();
        armingTime = ArmingTime(*desc, first);
        RegisterEventWithTimer(armingTime, *desc, id, timeEvent.utclocal(), false, DescribeEvent(*desc));
    }
    GetSchedulerLogger()->debug("New tab was registered to occure at: {}", TimeText(armingTime));
}

// Arms the entry for `time`, which is local unless `utc` is set; 10:00 local at an offset of +2
// hours is armed as 08:00 UTC. With rearmOnly, only a timer still pending is moved, so an expiry
// that has already completed is not armed a second time. The check for a past time comes first and
// applies in both modes.
void CTimeScheduler::RegisterEventWithTimer(ptime time, TimeEventDesc& desc, std::uint64_t id, bool utc,
                                            bool rearmOnly, const std::string& description)
{
    if (!utc)
    {
        time = LocalToUtc(time);
    }
    GetSchedulerLogger()->debug("RegisterEventWithTimer: next occurance of id: {} at: {}. {}", id,
                                TimeText(time), description);
    // ProcessTimerEvent comes back here with the following occurrence, so several past ones are
    // ticked one after another until one is not past or none is left. It may erase the entry, so
    // the caller must own a reference to desc.
    if (time < UtcNowSeconds())
    {
        // Due already: tick now and plan the following occurrence.
        ProcessTimerEvent(id);
        return;
    }
    auto& timer = *desc.timer;
    const bool wasPending = timer.pending;
    if (rearmOnly && !wasPending)
    {
        // The wait has completed; its handler, run or queued, plans the entry.
        GetSchedulerLogger()->debug(
            "RegisterEventWithTimer: failed for time {} because operation was already performed",
            TimeText(time));
        return;
    }
    if (rearmOnly)
    {
        GetSchedulerLogger()->debug("RegisterEventWithTimer: async_wait for {}", TimeText(time));
    }
    ArmTimer(timer, time);
}

// Common frame of both expiry handlers. It takes the table lock itself, so it must be called
// without it, and body runs with it held. If body throws, the lock is released and the exception
// reaches the catch in TimerService.
template <class Body>
void CTimeScheduler::RunExpiry(const char* handler, std::uint64_t id, Body body)
{
    // After StopTicking an expired entry stays in the table, unarmed.
    if (!IsTicking())
    {
        return;
    }
    std::lock_guard lock(m_tableMutex);
    if (m_stopping)
    {
        return;
    }
    GetSchedulerLogger()->debug("Invoking {} id: {}", handler, id);
    body();
    GetSchedulerLogger()->debug("Finished invoking {} id: {}", handler, id);
}

void CTimeScheduler::SleepEventHandler(std::uint64_t id)
{
    RunExpiry(
        "SleepEventHandler", id,
        [&]
        {
            const auto it = m_eventDescriptionMap.find(id);
            if (it == m_eventDescriptionMap.end())
            {
                GetSchedulerLogger()->error(
                    "Failed to sleep timer handler id: {} because it does not exist in Event description map",
                    id);
            }
            else if (!it->second)
            {
                GetSchedulerLogger()->error(
                    "Failed to invoke sleep timer handler id: {} because the event descriptor is null", id);
            }
            else
            {
                // The tick comes before the erase, because the descriptor passed by reference
                // belongs to the table entry. If a handler throws, the erase is skipped.
                NotifyTickHandlers(*it->second);
                m_eventDescriptionMap.erase(id);
            }
        });
}

void CTimeScheduler::TimerHandler(std::uint64_t id)
{
    RunExpiry("TimerHandler", id, [&] { ProcessTimerEvent(id); });
}

// Ticks the entry, then plans its next occurrence or erases it when there is none. Needs the table
// lock, and is reached both from an expiry and directly from RegisterEventWithTimer for a time
// already past. An id removed in the meantime is only logged; ids are not reused, so it cannot hit
// a newer entry.
void CTimeScheduler::ProcessTimerEvent(std::uint64_t id)
{
    const auto it = m_eventDescriptionMap.find(id);
    if (it == m_eventDescriptionMap.end())
    {
        GetSchedulerLogger()->error(
            "Failed to invoke timer handler id: {} because it does not exist in Event description map", id);
        return;
    }
    if (!it->second)
    {
        GetSchedulerLogger()->error(
            "Failed to invoke timer handler id: {} because the event descriptor is null", id);
        return;
    }
    // This copy of the shared pointer keeps the descriptor alive when the entry is erased below or
    // in a nested call through RegisterEventWithTimer.
    const auto desc = it->second;
    ++desc->tickCount;
    NotifyTickHandlers(*desc);
    const auto next = ComputeNextOccurrence(*desc);
    const auto armingTime = next.is_not_a_date_time() ? next : ArmingTime(*desc, next);
    if (armingTime.is_not_a_date_time())
    {
        GetSchedulerLogger()->debug("ProcessTimerEvent: Event description map: Erasing id: {}", id);
        m_eventDescriptionMap.erase(id);
        return;
    }
    m_tableNotEmpty.notify_all();
    RegisterEventWithTimer(armingTime, *desc, id, desc->timeEvent.utclocal(), false, DescribeEvent(*desc));
}

// Checks ticking again because StopTicking does not take the table lock and can run after
// RunExpiry's own check. Handlers run with m_handlerMutex held, so a handler must not call
// AddTickHandler, and adding one from another thread waits until this round is done.
void CTimeScheduler::NotifyTickHandlers(const TimeEventDesc& desc)
{
    if (!IsTicking())
    {
        return;
    }
    std::lock_guard lock(m_handlerMutex);
    for (const auto& handler : m_tickHandlers)
    {
        handler->Tick(desc.userData, desc.userContext);
    }
}

void CTimeScheduler::DeleteTab(const MessagePtr& userData)
{
    if (!userData)
    {
        return;
    }
    std::lock_guard lock(m_tableMutex);
    const auto it = FindByUserData(userData);
    if (it != m_eventDescriptionMap.end())
    {
        CancelAndErase(it, "DeleteTab: Timer: Canceling id: {}",
                       "DeleteTab: Event Description Map: Erasing id: {}");
    }
}

// A timer that was never armed has a special expiry and gives 0. Otherwise 90.7 seconds left gives
// 90, and an expiry 2.5 seconds in the past, on an entry still in the table, gives -2.
std::int64_t CTimeScheduler::RemainingSeconds(const Timer& timer, ptime& nextTick) const
{
    nextTick = timer.expiry;
    if (timer.expiry.is_special())
    {
        return 0;
    }
    // total_seconds truncates toward zero.
    return (timer.expiry - m_clock->UtcNow()).total_seconds();
}

std::int64_t CTimeScheduler::GetRemainingTimeByUserData(const MessagePtr& userData, ptime& nextTick)
{
    nextTick = pt::not_a_date_time;
    if (!userData)
    {
        throw CCrontabNoEventException("User data is NULL");
    }
    std::lock_guard lock(m_tableMutex);
    const auto it = FindByUserData(userData);
    if (it == m_eventDescriptionMap.end())
    {
        throw CCrontabNoEventException("User data not found.");
    }
    return RemainingSeconds(*it->second->timer, nextTick);
}

// Finds the time event whose serialized definition has the same bytes as the given one. No match
// returns 0 with nextTick left at not_a_date_time, which tells it apart from an event due now.
std::int64_t CTimeScheduler::GetRemainingTimeBySpec(const TimeEvent& timeEvent, ptime& nextTick)
{
    nextTick = pt::not_a_date_time;
    std::string wanted;
    if (!timeEvent.IsInitialized() || !timeEvent.SerializeToString(&wanted))
    {
        throw std::runtime_error("Cannot serialize timeEvent to string");
    }
    std::lock_guard lock(m_tableMutex);
    const Timer* found = nullptr;
    for (const auto& [id, desc] : m_eventDescriptionMap)
    {
        // A sleep event has no definition to compare.
        if (!desc || desc->isSleepEvent)
        {
            continue;
        }
        std::string stored;
        if (!desc->timeEvent.IsInitialized() || !desc->timeEvent.SerializeToString(&stored))
        {
            throw std::runtime_error("Cannot serialize desc->timeEvent to string");
        }
        if (stored != wanted)
        {
            continue;
        }
        // The scan goes on after a match to detect a second one: two entries may share a
        // definition with different user data, and then there is no single answer.
        if (found != nullptr)
        {
            throw std::runtime_error("The time event is not unique!");
        }
        found = desc->timer.get();
    }
    return found != nullptr ? RemainingSeconds(*found, nextTick) : 0;
}

// Lists cron occurrences from `start`, each result being the starting point for the next. The
// event's delay and range are not applied. Null or unknown user data and sleep events, which have
// no cron schedule, give an empty list; a schedule that runs out after 3 of 5 gives 3.
std::vector<CTimeScheduler::ptime> CTimeScheduler::GetNextOccurrences(const MessagePtr& userData,
                                                                      const ptime& start, std::uint64_t count)
{
    std::vector<ptime> occurrences;
    if (!userData)
    {
        return occurrences;
    }
    std::lock_guard lock(m_tableMutex);
    const auto it = FindByUserData(userData);
    if (it == m_eventDescriptionMap.end() || !it->second->cronScheduler)
    {
        return occurrences;
    }
    auto t = start;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        t = it->second->cronScheduler->GetNextOccurrence(t, pt::not_a_date_time);
        if (t.is_not_a_date_time())
        {
            break;
        }
        occurrences.push_back(t);
    }
    return occurrences;
}

std::string CTimeScheduler::DescribeEvent(const TimeEventDesc& desc)
{
    if (desc.isSleepEvent)
    {
        return "Sleep event: " + std::to_string(desc.sleepInterval);
    }
    return "CRON: " + (desc.cronScheduler ? desc.cronScheduler->ToString() : std::string("UNSET CRON"));
}

// Only writes the table to the log; no entry is removed or ticked. It takes no lock itself, so the
// caller must hold the table lock.
void CTimeScheduler::FlushScheduledEvents()
{
    const auto logger = GetSchedulerLogger();
    logger->debug("Flushing all scheduled events");
    for (const auto& [id, desc] : m_eventDescriptionMap)
    {
        if (!desc)
        {
            continue;
        }
        logger->debug(
            "Event {} is scheduled to tick every {}. The user data is {} with delay {} and UTCLocal = {}", id,
            DescribeEvent(*desc), desc->userData ? desc->userData->GetTypeName() : std::string(),
            desc->timeEvent.delay(), desc->timeEvent.utclocal() ? "true" : "false");
    }
    logger->debug("Flushing all scheduled events done");
}

void CTimeScheduler::TimerService()
{
    SetCurrentThreadName("Scheduler::TimerService");
    std::unique_lock lock(m_tableMutex);
    while (!m_stopping)
    {
        std::uint64_t dueId = 0;
        const Timer* earliest = nullptr;
        for (const auto& [id, desc] : m_eventDescriptionMap)
        {
            // The strict comparison lets the lower id win a tie: if ids 3 and 7 both expire at
            // 10:00:00, id 3 is handled first and id 7 on the next pass.
            if (desc && desc->timer->pending &&
                (earliest == nullptr || desc->timer->expiry < earliest->expiry))
            {
                earliest = desc->timer.get();
                dueId = id;
            }
        }
        if (earliest == nullptr)
        {
            // Nothing is pending, so there is no deadline to pass. After either wait the loop
            // scans from the start, since entries may have been added, moved or erased meanwhile;
            // a wake-up without cause does no harm.
            m_clock->WaitUntilUtc(lock, m_timerChanged, pt::not_a_date_time);
            continue;
        }
        if (m_clock->UtcNow() < earliest->expiry)
        {
            m_clock->WaitUntilUtc(lock, m_timerChanged, earliest->expiry);
            continue;
        }
        // The wait completes: the handler runs without the table lock and
        // takes it itself, as a queued completion would.
        const bool sleepEvent = m_eventDescriptionMap[dueId]->isSleepEvent;
        // Cleared before the lock is released, so the next scan does not pick the same expiry
        // again and a rearmOnly call sees that this wait is over. The handler arms the timer anew
        // if the event goes on.
        m_eventDescriptionMap[dueId]->timer->pending = false;
        lock.unlock();
        try
        {
            sleepEvent ? SleepEventHandler(dueId) : TimerHandler(dueId);
        }
        catch (const std::exception& error)
        {
            // The loop goes on serving the other events; this one stays in
            // the table, unarmed, until it is registered again or removed.
            GetSchedulerLogger()->error("Timer expiry of id: {} failed: {}", dueId, error.what());
        }
        lock.lock();
    }
}

}  // namespace Brix::Scheduler
