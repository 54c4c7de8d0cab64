// How a time event's definition yields its points in time: the next and the
// following occurrence of a stored event, the random delay, the validation of
// a definition, its last tick and the current or next range of a list of
// cron ranges.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <map>

#include "automation/scheduler/CrontabExceptions.h"
#include "automation/scheduler/CrontabParser.h"
#include "automation/scheduler/RandomSource.h"
#include "automation/scheduler/TimeConversion.h"
#include "automation/scheduler/TimeScheduler.h"

namespace Brix::Scheduler
{

namespace pt = boost::posix_time;

namespace
{

const pt::ptime& DefaultEnd()
{
    static const pt::ptime end = pt::time_from_string("2099-01-01 00:00");
    return end;
}

const pt::ptime& SearchLimit()
{
    static const pt::ptime limit = pt::time_from_string("2099-12-31 23:59:59.999");
    return limit;
}

// Attempts 0 to 3 step through past occurrences one by one; from attempt 4 on the search starts at
// now, which bounds the work for an event that started long ago.
constexpr int kMaxPastAttempts = 4;

}  // namespace

CTimeScheduler::ptime CTimeScheduler::UtcNow() const
{
    return m_clock->UtcNow();
}

CTimeScheduler::ptime CTimeScheduler::UtcNowSeconds() const
{
    return WholeSeconds(m_clock->UtcNow());
}

CTimeScheduler::ptime CTimeScheduler::LocalNow() const
{
    const auto now = m_clock->UtcNow();
    return now + m_clock->LocalOffsetAt(now);
}

CTimeScheduler::ptime CTimeScheduler::LocalToUtc(const ptime& t) const
{
    if (t.is_special())
    {
        return t;
    }
    // The offset in force at t, so an occurrence after a daylight-saving
    // change is armed at its own wall-clock time. The first guess uses the
    // offset at t read as UTC; the second the offset at that guess.
    const auto guess = t - m_clock->LocalOffsetAt(t);
    // Where the offset goes from +1 to +2 hours at 01:00 UTC, local 01:30 is first read with +2,
    // giving 23:30 of the day before; the offset there is +1, so the result is 00:30 UTC.
    return t - m_clock->LocalOffsetAt(guess);
}

CTimeScheduler::ptime CTimeScheduler::UtcToLocal(const ptime& t) const
{
    if (t.is_special())
    {
        return t;
    }
    return t + m_clock->LocalOffsetAt(t);
}

CTimeScheduler::ptime CTimeScheduler::NowIn(const TimeEvent& timeEvent) const
{
    return timeEvent.utclocal() ? UtcNow() : LocalNow();
}

// Without a start time the event starts now, in its own zone. A given start time is used with no
// shift by the local offset.
CTimeScheduler::ptime CTimeScheduler::StartOf(const TimeEvent& timeEvent) const
{
    return timeEvent.has_starttime() ? UtcTimeToPtime(timeEvent.starttime()) : NowIn(timeEvent);
}

CTimeScheduler::ptime CTimeScheduler::EndOf(const TimeEvent& timeEvent)
{
    if (timeEvent.has_range() && timeEvent.range().has_rangedefinitionendtime())
    {
        return UtcTimeToPtime(timeEvent.range().rangedefinitionendtime());
    }
    return DefaultEnd();
}

// Returns the next occurrence in the event's own zone, or not_a_date_time once the tick count is
// used up or the cron yields nothing up to the end. Each candidate is stored in desc.occurrence,
// so the next call goes on from there unless the caller resets it, as NotifyTimeChanged does.
CTimeScheduler::ptime CTimeScheduler::ComputeNextOccurrence(TimeEventDesc& desc) const
{
    const auto& timeEvent = desc.timeEvent;
    bool firstStep = false;
    if (desc.occurrence.is_not_a_date_time())
    {
        desc.occurrence = StartOf(timeEvent);
        firstStep = true;
    }
    if (timeEvent.has_range() && timeEvent.range().has_rangedefinitionoccurences() &&
        desc.tickCount >= timeEvent.range().rangedefinitionoccurences())
    {
        return pt::not_a_date_time;
    }
    const auto end = EndOf(timeEvent);
    const auto& cron = *desc.cronScheduler;
    for (int attempt = 0;; ++attempt)
    {
        ptime candidate;
        if (attempt >= kMaxPastAttempts)
        {
            // Missed occurrences are not delivered late: search from now.
            candidate = cron.GetNextOccurrence(NowIn(timeEvent), end);
        }
        else if (firstStep)
        {
            firstStep = false;
            // GetNextOccurrence searches strictly after its argument, so starting one second early
            // lets the start itself count. The result is used only if it equals the start: when
            // the start carries a fraction of a second, the result could lie just before it.
            const auto atStart = cron.GetNextOccurrence(desc.occurrence - pt::seconds(1), end);
            candidate =
                atStart == desc.occurrence ? desc.occurrence : cron.GetNextOccurrence(desc.occurrence, end);
        }
        else
        {
            candidate = cron.GetNextOccurrence(desc.occurrence, end);
        }
        if (candidate.is_not_a_date_time())
        {
            return candidate;
        }
        desc.occurrence = candidate;
        if (candidate >= NowIn(timeEvent))
        {
            return candidate;
        }
    }
}

// Looks past the coming tick without changing desc; t is a copy. The count test is one tick ahead:
// with a limit of 3 and a tickCount of 2, ComputeNextOccurrence can still yield a tick, but this
// returns not_a_date_time.
CTimeScheduler::ptime CTimeScheduler::ComputeFollowingOccurrence(const TimeEventDesc& desc, ptime t) const
{
    const auto& timeEvent = desc.timeEvent;
    bool firstStep = false;
    if (t.is_not_a_date_time())
    {
        t = StartOf(timeEvent);
        firstStep = true;
    }
    if (timeEvent.has_range() && timeEvent.range().has_rangedefinitionoccurences() &&
        desc.tickCount + 1 >= timeEvent.range().rangedefinitionoccurences())
    {
        return pt::not_a_date_time;
    }
    const auto end = EndOf(timeEvent);
    if (firstStep && desc.cronScheduler->GetNextOccurrence(t - pt::seconds(1), end) == t)
    {
        return t;
    }
    return desc.cronScheduler->GetNextOccurrence(t, end);
}

CTimeScheduler::ptime CTimeScheduler::ApplyDelay(std::int32_t delay, const ptime& next,
                                                 const ptime& following)
{
    // A gap equal to the delay passes, because the draw below stays under it: a delay of 60 adds 0
    // to 59 seconds, which remains before a tick 60 seconds later. A delay of 61 throws for that
    // gap.
    if (!following.is_not_a_date_time() && !next.is_special() && (following - next).total_seconds() < delay)
    {
        throw CCrontabValidationException("Delay greater than time inverval between ticks.");
    }
    // Leaves no zero for the modulo below and no negative value for the unsigned cast.
    if (delay < 1)
    {
        return next;
    }
    return next + pt::seconds(DrawRandomNumber() % static_cast<std::uint32_t>(delay));
}

// Searches twice to tell two failures apart: from the start, to see whether the event occurs at
// all, then from now, to see whether an occurrence is still to come. The order decides which
// exception is thrown when both searches find nothing.
void CTimeScheduler::ValidateTimeEvent(const CCrontabScheduler& cronScheduler, const TimeEvent& timeEvent,
                                       bool validatedByAgent) const
{
    auto start = StartOf(timeEvent);
    const auto end = EndOf(timeEvent);
    auto reference = (timeEvent.utclocal() || validatedByAgent) ? UtcNowSeconds() : LocalNow();
    if (validatedByAgent)
    {
        // Agents evaluate the definition in their own time zones.
        start -= pt::hours(12);
        reference -= pt::hours(12);
    }
    if (cronScheduler.GetNextOccurrence(start, end).is_not_a_date_time())
    {
        throw CCrontabNoEventException("The event never occurs");
    }
    if (cronScheduler.GetNextOccurrence(reference, end).is_not_a_date_time())
    {
        throw CCrontabTimeInPastException("Events are in the past");
    }
}

// Takes the earliest of the limits that apply: the cron's own last occurrence, the last one found
// back from the range's end, and the one at which the occurrence count runs out. Returns none when
// nothing limits the event, otherwise a UTC time.
boost::optional<CTimeScheduler::ptime> CTimeScheduler::GetLastTick(const TimeEvent& timeEvent) const
{
    CCrontabParser parser;
    // Parse rewrites the text it is given, so it gets a copy.
    std::string expression = timeEvent.timespecification();
    const CCrontabScheduler cron(parser.Parse(expression));
    boost::optional<ptime> result = cron.GetLastOccurrence();
    const auto keepEarliest = [&result](const ptime& t)
    {
        if (!t.is_not_a_date_time() && (!result || t < *result))
        {
            result = t;
        }
    };
    const auto start = StartOf(timeEvent);
    auto end = DefaultEnd();
    if (timeEvent.has_range())
    {
        const auto& range = timeEvent.range();
        if (range.has_rangedefinitionendtime())
        {
            end = UtcTimeToPtime(range.rangedefinitionendtime());
            keepEarliest(cron.GetPreviousOccurrence(end, start));
        }
        if (range.has_rangedefinitionoccurences())
        {
            const auto count = range.rangedefinitionoccurences();
            if (count == 0)
            {
                throw std::runtime_error("The timeEvent never starts, due to numOfOccurences is 0: " +
                                         timeEvent.DebugString());
            }
            // One second early, so an occurrence at the start is the first one counted: hourly
            // from 10:00 with a count of 3 gives 10:00, 11:00 and 12:00.
            ptime t = start - pt::seconds(1);
            ptime byCount;
            for (std::uint32_t i = 0; i < count; ++i)
            {
                t = cron.GetNextOccurrence(t, end);
                if (t.is_not_a_date_time())
                {
                    if (i == 0)
                    {
                        throw std::runtime_error("The timeEvent " + timeEvent.DebugString() + " never ticks");
                    }
                    // The cron ran out before the count did, so the last occurrence found stays in
                    // byCount.
                    break;
                }
                byCount = t;
            }
            keepEarliest(byCount);
        }
    }
    if (!result)
    {
        return boost::none;
    }
    // The full delay is added, an upper bound on what ApplyDelay can draw.
    auto tick = *result + pt::seconds(timeEvent.delay());
    if (!timeEvent.utclocal())
    {
        tick = LocalToUtc(tick);
    }
    return tick;
}

// Takes from each range the first occurrence whose end lies after the reference, then returns the
// one with the earliest start, so a range already running wins over one still to come.
boost::optional<std::pair<CTimeScheduler::ptime, CTimeScheduler::ptime>> CTimeScheduler::GetNextTimeRange(
    const std::vector<CronTimeRange>& ranges, const ptime& referenceUtc) const
{
    const auto localReference = UtcToLocal(referenceUtc);
    std::map<ptime, ptime> found;
    for (const auto& range : ranges)
    {
        CCrontabParser parser;
        std::string expression = range.rangestartcron();
        const CCrontabScheduler cron(parser.Parse(expression));
        const auto duration = pt::seconds(range.durationseconds());
        const auto comparison = range.isutc() ? referenceUtc : localReference;
        // A local range is searched from the local reference, so one that
        // began less than its duration ago is found on any side of UTC.
        auto s = comparison - duration;
        while (true)
        {
            s = cron.GetNextOccurrence(s, SearchLimit());
            if (s.is_not_a_date_time())
            {
                break;
            }
            // With a reference of 12:00 and a duration of one hour, an occurrence at 11:30 ends at
            // 12:30 and is still current; one at 11:00 has just ended and is left out.
            if (s + duration > comparison)
            {
                auto start = s;
                auto finish = s + duration;
                if (!range.isutc())
                {
                    start = LocalToUtc(start);
                    finish = LocalToUtc(finish);
                }
                // The map sorts by start; of two ranges with the same start, the first in the list
                // is kept.
                found.emplace(start, finish);
                break;
            }
        }
    }
    if (found.empty())
    {
        return boost::none;
    }
    return std::make_pair(found.begin()->first, found.begin()->second);
}

}  // namespace Brix::Scheduler
