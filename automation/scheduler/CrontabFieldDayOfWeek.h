#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "automation/scheduler/CrontabField.h"

namespace Brix::Scheduler
{

/// Weekdays 0..6 (0 Sunday), with `?`, last weekdays of the month (an L
/// suffix) and n-th weekdays (#n).
class CCrontabFieldDayOfWeek : public CCrontabField
{
public:
    CCrontabFieldDayOfWeek() : CCrontabField("DayOfWeek", 0, 6) {}

    void SetNoSpecificValue() { m_noSpecificValue = true; }
    bool HasNoSpecificValue() const { return m_noSpecificValue; }
    bool IsLastWeekday(int weekday) const
    {
        return m_lastWeekdays.count(static_cast<std::uint16_t>(weekday)) != 0;
    }
    /// (weekday, ordinal) pairs, ordered by weekday and then ordinal.
    const std::set<std::pair<std::uint16_t, std::uint16_t>>& GetNthWeekdays() const { return m_nthWeekdays; }

protected:
    void Fill(const FieldRange& range) override;
    void Complete() override;

private:
    bool m_noSpecificValue = false;
    std::set<std::uint16_t> m_lastWeekdays;
    std::set<std::pair<std::uint16_t, std::uint16_t>> m_nthWeekdays;
};

}  // namespace Brix::Scheduler
