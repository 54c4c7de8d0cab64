/*
 * Finds the nearest second that a cron expression selects, before or after a given time. The
 * public methods set the start and apply the limits; Search turns the start into six calendar
 * numbers, lets CSearch settle them from year down to second, and builds a time from the result.
 * The days of a month are worked out anew for each year and month tried, since weekdays and month
 * lengths shift. No match comes back as not-a-date-time or an empty optional, while the date
 * library's exceptions for bad dates pass through to the caller.
 */
#include "automation/scheduler/CrontabScheduler.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace Brix::Scheduler
{

namespace pt = boost::posix_time;
namespace gr = boost::gregorian;

namespace
{

constexpr int kNone = CCrontabField::kNone;

const pt::ptime& EndOfCalendar()
{
    static const pt::ptime end = pt::time_from_string("2099-12-31 23:59:59.999");
    return end;
}

void CheckMonthAndYear(int year, int month)
{
    // The date library's own range types give the texts callers know.
    [[maybe_unused]] const gr::greg_month checkedMonth(static_cast<unsigned short>(month));
    [[maybe_unused]] const gr::greg_year checkedYear(static_cast<unsigned short>(year));
}

// The library function does not check its arguments, so both callers run CheckMonthAndYear first.
int MonthLength(int year, int month)
{
    return gr::gregorian_calendar::end_of_month_day(static_cast<unsigned short>(year),
                                                    static_cast<unsigned short>(month));
}

int WeekdayOf(int year, int month, int day)
{
    return gr::date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                    static_cast<unsigned short>(day))
        .day_of_week()
        .as_number();
}

// The candidate of a search: the calendar fields it steps, largest first.
struct Candidate
{
    int fields[6];  // year, month, day, hour, minute, second
};

// Steps one level of the search (0 year ... 5 second) in either direction.
// `restart`: a larger level moved, so this level starts at its first (or,
// backwards, last) value. Every loop walks a bounded field, so the search
// ends after at most one pass over the years of the year field.
class CSearch
{
public:
    // Keeps a reference, so the cron tab has to outlive the search. Search makes one object per
    // call, which keeps the scheduler itself free of changing state.
    CSearch(const CCronTab& cronTab, bool forward) : m_cronTab(cronTab), m_forward(forward) {}

    // `candidate` is overwritten only on success; after a failed search it still holds the start.
    bool Run(Candidate& candidate)
    {
        m_candidate = candidate;
        if (!Level(0, false))
        {
            return false;
        }
        candidate = m_result;
        return true;
    }

private:
    int Step(const CCrontabField& field, bool restart, int from) const
    {
        if (restart)
        {
            return m_forward ? field.First() : field.Last();
        }
        return m_forward ? field.Next(from) : field.Previous(from);
    }

    // Picks a value for this level, then asks the next level to complete it; when that fails,
    // tries the next value here. Say the expression selects day 31 of any month and the start is
    // 10 April: April has no such day, so DayLevel fails, the month steps to 5 with `restart` set,
    // and the search lands on 31 May at the first hour, minute and second.
    bool Level(int level, bool restart)
    {
        if (level == 6)
        {
            return true;
        }
        // The start is read from m_candidate, which stays unchanged, while choices go to m_result,
        // so backing out of a level needs no undo.
        const int own = m_candidate.fields[level];
        if (level == 2)
        {
            return DayLevel(restart, own);
        }
        const CCrontabField& field = FieldOf(level);
        int value;
        if (level == 0)
        {
            // The year has no restart: the search starts at the candidate year.
            value = m_forward ? field.Next(own) : field.Previous(own);
        }
        else
        {
            value = Step(field, restart, own);
        }
        while (value != kNone)
        {
            // Once this level differs from the start, the lower start values no longer apply:
            // going from 10:45 to hour 12, the minutes begin at their first value, not at 45.
            const bool moved = restart || value != own;
            m_result.fields[level] = value;
            if (Level(level + 1, moved))
            {
                return true;
            }
            value = m_forward ? field.Next(value + 1) : field.Previous(value - 1);
            restart = true;
        }
        return false;
    }

    // The same loop as in Level, but over days that are known only once year and month are chosen.
    // Both are read from m_result, as the month may have moved away from the start's.
    bool DayLevel(bool restart, int own)
    {
        const auto days =
            CCrontabScheduler::GetDaysOfMonth(m_cronTab, m_result.fields[0], m_result.fields[1]);
        int value = restart ? (m_forward ? days.First() : days.Last())
                            : (m_forward ? days.Next(own) : days.Previous(own));
        while (value != kNone)
        {
            const bool moved = restart || value != own;
            m_result.fields[2] = value;
            if (Level(3, moved))
            {
                return true;
            }
            value = m_forward ? days.Next(value + 1) : days.Previous(value - 1);
            restart = true;
        }
        return false;
    }

    const CCrontabField& FieldOf(int level) const
    {
        switch (level)
        {
            case 0:
                return *m_cronTab.GetYear();
            case 1:
                return *m_cronTab.GetMonth();
            case 3:
                return *m_cronTab.GetHour();
            case 4:
                return *m_cronTab.GetMinute();
            default:
                return *m_cronTab.GetSecond();
        }
    }

    const CCronTab& m_cronTab;
    bool m_forward;
    Candidate m_candidate{};
    Candidate m_result{};
};

// Fractions of a second are dropped, so 10:00:00.7 searches from 10:00:00.
Candidate ToCandidate(const pt::ptime& time)
{
    const auto date = time.date();
    const auto day = time.time_of_day();
    return {{static_cast<int>(date.year()), static_cast<int>(date.month()), static_cast<int>(date.day()),
             static_cast<int>(day.hours()), static_cast<int>(day.minutes()),
             static_cast<int>(day.seconds())}};
}

pt::ptime FromCandidate(const Candidate& candidate)
{
    const auto& f = candidate.fields;
    if (f[2] < 1 || f[2] > 31)
    {
        throw gr::bad_day_of_month();
    }
    CheckMonthAndYear(f[0], f[1]);
    const gr::date date(static_cast<unsigned short>(f[0]), static_cast<unsigned short>(f[1]),
                        static_cast<unsigned short>(f[2]));
    return pt::ptime(date, pt::hours(f[3]) + pt::minutes(f[4]) + pt::seconds(f[5]));
}

}  // namespace

CCrontabScheduler::CCrontabScheduler(std::shared_ptr<const CCronTab> cronTab) : m_cronTab(std::move(cronTab))
{
}

pt::ptime CCrontabScheduler::Search(const pt::ptime& start, bool forward) const
{
    if (start.is_special() || !m_cronTab)
    {
        return pt::not_a_date_time;
    }
    auto candidate = ToCandidate(start);
    // Years past the end of the calendar count back from its last year.
    if (!forward && candidate.fields[0] > 2099)
    {
        // The whole candidate is replaced, not just the year, so month to second count back from
        // 31 December 23:59:59 too.
        candidate = ToCandidate(EndOfCalendar());
    }
    CSearch search(*m_cronTab, forward);
    if (!search.Run(candidate))
    {
        return pt::not_a_date_time;
    }
    return FromCandidate(candidate);
}

pt::ptime CCrontabScheduler::GetNextOccurrence(const pt::ptime& from, const pt::ptime& limit) const
{
    if (from.is_special())
    {
        return pt::not_a_date_time;
    }
    // The search includes its start, so one second is added: from 12:00:00.4 it begins at
    // 12:00:01, and a match at 12:00:00 is not returned again.
    const auto result = Search(from + pt::seconds(1), true);
    if (!result.is_not_a_date_time() && !limit.is_not_a_date_time() && result > limit)
    {
        return pt::not_a_date_time;
    }
    return result;
}

pt::ptime CCrontabScheduler::GetPreviousOccurrence(const pt::ptime& at, const pt::ptime& lowerLimit) const
{
    const auto result = Search(at, false);
    if (!result.is_not_a_date_time() && !lowerLimit.is_not_a_date_time() && result < lowerLimit)
    {
        return pt::not_a_date_time;
    }
    return result;
}

boost::optional<pt::ptime> CCrontabScheduler::GetLastOccurrence() const
{
    if (!m_cronTab || !m_cronTab->GetYear()->IsLimited())
    {
        return boost::none;
    }
    const auto result = Search(EndOfCalendar(), false);
    if (result.is_not_a_date_time())
    {
        return boost::none;
    }
    return result;
}

std::string CCrontabScheduler::ToString() const
{
    return m_cronTab ? m_cronTab->GetExpression() : "UNSET CRON";
}

std::vector<int> CCrontabScheduler::GetWeekdayDays(int year, int month, int weekday)
{
    CheckMonthAndYear(year, month);
    const int length = MonthLength(year, month);
    const int firstWeekday = WeekdayOf(year, month, 1);
    std::vector<int> days;
    // In C++ % keeps the sign, hence the added 7. In a month that starts on a Wednesday (3),
    // Mondays (1) give -2, then 5, then day 6, followed by 13, 20 and 27.
    for (int day = ((weekday - firstWeekday) % 7 + 7) % 7 + 1; day <= length; day += 7)
    {
        if (day < 1 || day > 31)
        {
            throw gr::bad_day_of_month();
        }
        days.push_back(day);
    }
    return days;
}

CCrontabFieldDayOfMonth CCrontabScheduler::GetDaysOfMonth(const CCronTab& cronTab, int year, int month)
{
    CheckMonthAndYear(year, month);
    const int length = MonthLength(year, month);
    std::uint32_t bits = 0;
    // Day 1 is bit 0 and day 31 is bit 30; selecting a day twice changes nothing.
    const auto select = [&bits](int day) { bits |= std::uint32_t{1} << (day - 1); };

    const auto& dayOfMonth = *cronTab.GetDayOfMonth();
    // The two day fields are alternatives: weekday rules count only when the day of month has no
    // specific value.
    if (dayOfMonth.HasNoSpecificValue())
    {
        const auto& dayOfWeek = *cronTab.GetDayOfWeek();
        for (int weekday = 0; weekday <= 6; ++weekday)
        {
            if (dayOfWeek.IsSet(weekday))
            {
                for (const int day : GetWeekdayDays(year, month, weekday))
                {
                    select(day);
                }
            }
            if (dayOfWeek.IsLastWeekday(weekday))
            {
                // Each weekday falls at least four times in a month, so back() has an element.
                select(GetWeekdayDays(year, month, weekday).back());
            }
        }
        for (const auto& [weekday, n] : dayOfWeek.GetNthWeekdays())
        {
            const auto days = GetWeekdayDays(year, month, weekday);
            // `n` counts from 1, and a fifth weekday that the month lacks is left out.
            if (n >= 1 && n <= days.size())
            {
                select(days[n - 1]);
            }
        }
        return CCrontabFieldDayOfMonth(bits);
    }

    // Stops at the month's length, so day 31 drops out of a 30-day month.
    for (int day = 1; day <= length; ++day)
    {
        if (dayOfMonth.IsSet(day))
        {
            select(day);
        }
    }
    std::set<std::uint16_t> nearest = dayOfMonth.GetNearestWeekdays();
    // The last weekday is found from the month's last day, so that day joins the set and shares
    // the shift below: a 31st on a Sunday gives the 29th.
    if (dayOfMonth.IsLastWeekday())
    {
        nearest.insert(static_cast<std::uint16_t>(length));
    }
    for (const int day : nearest)
    {
        if (day > length)
        {
            // The date library refuses the day with "Day of month is not
            // valid for year"; the month is not skipped.
            gr::date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                     static_cast<unsigned short>(day));
        }
        switch (WeekdayOf(year, month, day))
        {
            case 6:  // Saturday: the Friday before, or Monday the 3rd
                select(day > 1 ? day - 1 : day + 2);
                break;
            case 0:  // Sunday: the Monday after, or the Friday before at the month's end
                select(day < length ? day + 1 : day - 2);
                break;
            default:
                select(day);
                break;
        }
    }
    for (const auto offset : dayOfMonth.GetLastDayOffsets())
    {
        // Offset 0 is the last day, and 3 in a 30-day month is the 27th; offsets that would reach
        // before day 1 are ignored.
        if (offset < length)
        {
            select(length - offset);
        }
    }
    return CCrontabFieldDayOfMonth(bits);
}

}  // namespace Brix::Scheduler
