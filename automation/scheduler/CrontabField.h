#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "automation/scheduler/CronTerms.h"

namespace Brix::Scheduler
{

/// The values one field of a cron expression selects, as a fixed bit set
/// over [minimum, maximum], filled from the parsed terms by Finish. Queries
/// answer -1 for none. Read-only after Finish, so it may be shared freely.
class CCrontabField
{
public:
    static constexpr int kNone = -1;

    virtual ~CCrontabField() = default;

    virtual void AddAll(const AllTerm& term);
    void AddRange(const RangeTerm& term);
    void AddValue(const ValueTerm& term);
    /// Checks every pending range (bounds, then step) and takes its values.
    /// Throws CCrontabValidationException.
    void Finish();

    /// Smallest and largest selected value; throw "No value is set." on an
    /// empty set.
    int First() const;
    int Last() const;
    /// Smallest selected value not below v; none above the maximum or below
    /// the minimum.
    int Next(int v) const;
    /// Largest selected value not above v (a v past the maximum counts as the
    /// maximum); none below the minimum.
    int Previous(int v) const;

    bool IsSet(int v) const;
    bool IsEmpty() const;
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }

protected:
    CCrontabField(std::string name, int minimum, int maximum);

    /// Takes one range that passed its checks; the day fields look at its
    /// suffix marks, the others set its values.
    virtual void Fill(const FieldRange& range);
    /// Runs at the end of Finish, after every range was filled.
    virtual void Complete() {}
    void SetBit(int v);
    void SetAll();
    void ClearBits() { m_bits = {}; }
    int FirstSet() const;
    int LastSet() const;

private:
    FieldRange MakeRange(std::uint16_t from, std::uint16_t to, std::uint16_t step,
                         const TermSuffix& suffix) const;

    std::string m_name;
    int m_minimum;
    int m_maximum;
    std::array<std::uint64_t, 3> m_bits{};
    std::vector<FieldRange> m_pending;
};

class CCrontabFieldSecond : public CCrontabField
{
public:
    CCrontabFieldSecond() : CCrontabField("Second", 0, 59) {}
};

class CCrontabFieldMinute : public CCrontabField
{
public:
    CCrontabFieldMinute() : CCrontabField("Minute", 0, 59) {}
};

class CCrontabFieldHour : public CCrontabField
{
public:
    CCrontabFieldHour() : CCrontabField("Hour", 0, 23) {}
};

class CCrontabFieldMonth : public CCrontabField
{
public:
    CCrontabFieldMonth() : CCrontabField("Month", 1, 12) {}
};

class CCrontabFieldYear : public CCrontabField
{
public:
    CCrontabFieldYear() : CCrontabField("Year", 1970, 2099) {}

    void AddAll(const AllTerm& term) override
    {
        m_allYears = true;
        CCrontabField::AddAll(term);
    }
    /// True when the field has no `*`: its last occurrence can be searched.
    bool IsLimited() const { return !m_allYears; }

private:
    bool m_allYears = false;
};

}  // namespace Brix::Scheduler
