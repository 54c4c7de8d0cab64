#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation/scheduler/CronTab.h"
#include "automation/scheduler/CronTerms.h"

namespace Brix::Scheduler
{

/// Turns the text of a seven-field cron expression (seconds, minutes, hours,
/// day of month, month, day of week and an optional year) into a CCronTab.
/// Holds per-parse state: one parse at a time per object.
class CCrontabParser
{
public:
    /// Collects the terms of one field while its grammar matches; the
    /// grammar's semantic actions call the On... members.
    class CCronFieldParser
    {
    public:
        virtual ~CCronFieldParser() = default;

        void Reset();

        void OnWildcard(char wildcard);
        void OnWildcardStep(char wildcard, std::uint16_t step);
        void OnValue(std::uint16_t value);
        void OnValueStep(std::uint16_t value, std::uint16_t step);
        void OnRange(std::uint16_t from, std::uint16_t to);
        void OnRangeStep(std::uint16_t from, std::uint16_t to, std::uint16_t step);
        void OnNoSpecificValue();
        void OnNearestWeekday();
        void OnNth(std::uint16_t n);
        /// A suffix in the day of week, an item of its own in the day of month.
        void OnLast();
        void OnLastOffset(std::uint16_t offset);
        void OnLastWeekday();

        enum class TermKind
        {
            None,
            All,
            Range,
            Value
        };

        std::vector<AllTerm> allTerms;
        std::vector<RangeTerm> rangeTerms;
        std::vector<ValueTerm> valueTerms;
        TermKind lastTermKind = TermKind::None;
        bool noSpecificValue = false;
        bool lastDay = false;
        std::vector<std::uint16_t> lastDayOffsets;
        bool lastWeekday = false;
        /// `L` marks the preceding item in the day of week and stands alone in
        /// the day of month.
        bool lastIsSuffix = false;

    private:
        TermSuffix* LastTerm();
    };

    class CCronDayOfMonthParser : public CCronFieldParser
    {
    };
    class CCronMonthParser : public CCronFieldParser
    {
    };
    class CCronDayOfWeekParser : public CCronFieldParser
    {
    };

    CCrontabParser();
    ~CCrontabParser();

    /// Normalises `text` in place (white-space runs become one space, ends
    /// trimmed) and parses it. Throws CCrontabValidationException for every
    /// rejected expression.
    std::shared_ptr<CCronTab> Parse(std::string& text);

private:
    struct NameTables;

    CCronFieldParser m_second;
    CCronFieldParser m_minute;
    CCronFieldParser m_hour;
    CCronDayOfMonthParser m_dayOfMonth;
    CCronMonthParser m_month;
    CCronDayOfWeekParser m_dayOfWeek;
    CCronFieldParser m_year;
    std::unique_ptr<const NameTables> m_names;
};

}  // namespace Brix::Scheduler
