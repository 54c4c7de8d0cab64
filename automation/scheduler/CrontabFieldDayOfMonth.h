#pragma once

#include <cstdint>
#include <set>

#include "automation/scheduler/CrontabField.h"

namespace Brix::Scheduler
{

/// Days of month 1..31, with `?`, the last-day forms (L, L-n, LW) and the
/// nearest-weekday days (a W suffix). The search also builds one of these per
/// visited month, holding only the day bits of that month.
class CCrontabFieldDayOfMonth : public CCrontabField
{
public:
    CCrontabFieldDayOfMonth() : CCrontabField("DayOfMonth", 1, 31) {}
    /// A day set of one month: bit d-1 selects day d.
    explicit CCrontabFieldDayOfMonth(std::uint32_t dayBits);

    void SetNoSpecificValue() { m_noSpecificValue = true; }
    bool HasNoSpecificValue() const { return m_noSpecificValue; }
    void AddLastDayOffset(std::uint16_t offset) { m_lastDayOffsets.insert(offset); }
    void SetLastWeekday() { m_lastWeekday = true; }

    const std::set<std::uint16_t>& GetLastDayOffsets() const { return m_lastDayOffsets; }
    bool IsLastWeekday() const { return m_lastWeekday; }
    const std::set<std::uint16_t>& GetNearestWeekdays() const { return m_nearestWeekdays; }

    /// Unlike the other fields, an empty day set answers none here.
    int First() const { return FirstSet(); }
    int Last() const { return LastSet(); }

protected:
    void Fill(const FieldRange& range) override;
    void Complete() override;

private:
    bool m_noSpecificValue = false;
    std::set<std::uint16_t> m_lastDayOffsets;
    bool m_lastWeekday = false;
    std::set<std::uint16_t> m_nearestWeekdays;
};

}  // namespace Brix::Scheduler
