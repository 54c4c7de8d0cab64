/*
 * Sorts checked weekday ranges into plain weekdays, kept as bits, and those marked `L` or `#n`,
 * kept in sets that leave the bits alone.
 */
#include "automation/scheduler/CrontabFieldDayOfWeek.h"

namespace Brix::Scheduler
{

void CCrontabFieldDayOfWeek::Fill(const FieldRange& range)
{
    if (!range.modified)
    {
        CCrontabField::Fill(range);
        return;
    }
    for (int weekday = range.from; weekday <= range.to; weekday += range.step)
    {
        const auto w = static_cast<std::uint16_t>(weekday);
        if (range.nth)
        {
            if (!range.nthList.empty())
            {
                // `5#3` stores the pair (5, 3), and `1-3#2` stores (1, 2), (2, 2) and (3, 2).
                m_nthWeekdays.emplace(w, range.nthList.back());
            }
        }
        else if (range.last)
        {
            m_lastWeekdays.insert(w);
        }
    }
}

void CCrontabFieldDayOfWeek::Complete()
{
    // With `?` the days come from the day of month; the set is not read.
    if (m_noSpecificValue)
    {
        m_lastWeekdays.clear();
        m_nthWeekdays.clear();
        SetAll();
    }
}

}  // namespace Brix::Scheduler
