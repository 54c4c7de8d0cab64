// The clock watch: TimeObserverMain compares the system clock with the
// monotonic clock every 10 seconds while the table holds events, and
// NotifyTimeChanged re-plans the table after a jump.
#include <spdlog/spdlog.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdlib>

#include "automation/scheduler/SchedulerLogger.h"
#include "automation/scheduler/ThreadName.h"
#include "automation/scheduler/TimeConversion.h"
#include "automation/scheduler/TimeScheduler.h"

namespace Brix::Scheduler
{

namespace pt = boost::posix_time;

namespace
{
constexpr std::chrono::seconds kCheckInterval{10};
constexpr std::chrono::seconds kDumpInterval{60};
// The clocks may disagree by this many seconds without a jump being seen.
constexpr std::int64_t kJumpThreshold = 3;
}  // namespace

// Loops until m_stopping is set: sleep while the table is empty, wait out one check interval, then
// make one TimeObserverPass. When stopping with an empty table, the first wait ends, the second is
// skipped and the check after it returns.
void CTimeScheduler::TimeObserverMain()
{
    SetCurrentThreadName("Scheduler::TimeObserverMain");
    // Deadlines are kept on the steady clock, so setting the system time neither shortens nor
    // stretches them.
    auto dumpDeadline = m_clock->SteadyNow() + std::chrono::nanoseconds(kDumpInterval);
    while (true)
    {
        try
        {
            {
                std::unique_lock lock(m_tableMutex);
                while (m_eventDescriptionMap.empty() && !m_stopping)
                {
                    FlushScheduledEvents();
                    m_clock->Wait(lock, m_tableNotEmpty);
                }
                const auto wakeAt = m_clock->SteadyNow() + std::chrono::nanoseconds(kCheckInterval);
                // An early wake-up is not enough to go on: unless m_stopping is set, the loop
                // waits again for the rest of the same ten seconds.
                while (!m_stopping && m_clock->SteadyNow() < wakeAt)
                {
                    m_clock->WaitUntilSteady(lock, m_observerWake, wakeAt);
                }
                if (m_stopping)
                {
                    return;
                }
            }
            // The inner block has released the table lock by now, since the pass takes
            // m_tableMutex itself, both for re-planning and for the dump.
            TimeObserverPass(dumpDeadline);
        }
        catch (const std::exception& error)
        {
            GetSchedulerLogger()->error("Exception at CTimeScheduler::TimeObserverMain: {}", error.what());
        }
    }
}

void CTimeScheduler::TimeObserverPass(std::chrono::nanoseconds& dumpDeadline)
{
    const auto systemNow = WholeSeconds(m_clock->UtcNow());
    const auto steadyNow = m_clock->SteadyNow();
    const std::int64_t steadyElapsed =
        std::chrono::duration_cast<std::chrono::seconds>(steadyNow - m_lastSteadyTime).count();
    const std::int64_t systemElapsed = (systemNow - m_lastSystemTime).total_seconds();
    // The pass moves the two baselines only after a jump, so a slow drift adds up over many passes
    // until it exceeds the threshold.
    if (std::llabs(steadyElapsed - systemElapsed) > kJumpThreshold)
    {
        // With a baseline of 12:00:00, ten steady seconds and a system reading of 12:01:10, the
        // elapsed times are 10 and 70 and delta is +60; a clock set back gives a negative delta.
        const std::int64_t delta =
            (systemNow - (m_lastSystemTime + pt::seconds(steadyElapsed))).total_seconds();
        GetSchedulerLogger()->debug("TimeObserverMain: the time delta is {} seconds", delta);
        NotifyTimeChanged(delta);
        m_lastSteadyTime = steadyNow;
        m_lastSystemTime = systemNow;
    }
    if (steadyNow > dumpDeadline)
    {
        std::lock_guard lock(m_tableMutex);
        FlushScheduledEvents();
        dumpDeadline = steadyNow + std::chrono::nanoseconds(kDumpInterval);
    }
}

void CTimeScheduler::NotifyTimeChanged(std::int64_t delta)
{
    std::lock_guard lock(m_tableMutex);
    const auto logger = GetSchedulerLogger();
    logger->info("NotifyTimeChanged: Processing time change notification");
    std::vector<std::uint64_t> erase;
    // Copy the ids first: re-arming may process an event at once.
    std::vector<std::pair<std::uint64_t, TimeEventDescPtr>> entries(m_eventDescriptionMap.begin(),
                                                                    m_eventDescriptionMap.end());
    for (const auto& [id, desc] : entries)
    {
        // Re-arming an earlier entry may have taken this id out of the table, so the copy is
        // checked against the map.
        if (!desc || m_eventDescriptionMap.count(id) == 0)
        {
            continue;
        }
        if (desc->isSleepEvent)
        {
            if (delta >= 0)
            {
                continue;
            }
            // The expiry is a system-clock time, so it moves back with the clock to keep the
            // remaining wait: 12:05:00 with a delta of -60 becomes 12:04:00. It is shifted even
            // when the timer is not pending.
            auto& timer = *desc->timer;
            timer.expiry += pt::seconds(delta);
            if (timer.pending)
            {
                logger->info("Scheduling new sleeping time for event id:{}, new time:{}", id,
                             TimeText(timer.expiry));
                ArmTimer(timer, timer.expiry);
            }
            continue;
        }
        // Clearing the occurrence makes ComputeNextOccurrence begin again at the event's start
        // instead of going on from a time found under the old clock reading.
        desc->occurrence = pt::not_a_date_time;
        const auto next = ComputeNextOccurrence(*desc);
        if (next.is_not_a_date_time())
        {
            logger->info("NotifyTimeChanged: Erasing time event id: {}", id);
            erase.push_back(id);
            continue;
        }
        logger->info("NotifyTimeChanged: Adjusting next occurrence of time event id: {} to be at: {}", id,
                     TimeText(next));
        m_tableNotEmpty.notify_all();
        RegisterEventWithTimer(ArmingTime(*desc, next), *desc, id, desc->timeEvent.utclocal(), true,
                               DescribeEvent(*desc));
    }
    for (const auto id : erase)
    {
        // Looked up again because re-arming other events after this id was collected may have
        // changed the table.
        const auto it = m_eventDescriptionMap.find(id);
        if (it != m_eventDescriptionMap.end())
        {
            CancelAndErase(it, "NotifyTimeChanged : Timer: canceling id: {}",
                           "NotifyTimeChanged : Event description map: erasing id: {}");
        }
    }
}

}  // namespace Brix::Scheduler
