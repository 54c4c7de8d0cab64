/*
 * Sorts checked day ranges into plain days, kept as bits, and `W` days, kept in a set of their
 * own.
 */
#include "automation/scheduler/CrontabFieldDayOfMonth.h"

namespace Brix::Scheduler
{

CCrontabFieldDayOfMonth::CCrontabFieldDayOfMonth(std::uint32_t dayBits) : CCrontabFieldDayOfMonth()
{
    for (int day = 1; day <= 31; ++day)
    {
        if ((dayBits >> (day - 1)) & 1U)
        {
            SetBit(day);
        }
    }
}

void CCrontabFieldDayOfMonth::Fill(const FieldRange& range)
{
    if (!range.modified)
    {
        CCrontabField::Fill(range);
        return;
    }
    if (range.nearestWeekday)
    {
        // `15W` stores 15 only in this set, so IsSet(15) stays false unless another item selects
        // that day.
        for (int day = range.from; day <= range.to; day += range.step)
        {
            m_nearestWeekdays.insert(static_cast<std::uint16_t>(day));
        }
    }
}

void CCrontabFieldDayOfMonth::Complete()
{
    // With `?` the days come from the day of week; the set is not read.
    if (m_noSpecificValue)
    {
        m_nearestWeekdays.clear();
        SetAll();
    }
}

}  // namespace Brix::Scheduler
