/*
 * Turns a cron expression into one set of allowed values per field when constructed, then finds
 * the next occurrence by testing minutes against those sets. Next walks forward from the minute of
 * its starting time, asks MinuteMatches about the date, hour and minute, and only then goes
 * through the seconds. The sets do not change after construction, so one object can serve many
 * searches. The cost of a search grows with the distance to the next match.
 */
#pragma once

#include <boost/algorithm/string.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <set>
#include <string>
#include <vector>

namespace Brix::Testing
{

/// A second, independent reading of the plain cron forms (values, names,
/// lists, ranges, steps, `*` and `?`) that finds occurrences by stepping
/// minute by minute: the yardstick of the search's tests and benchmark.
class CBruteForceCron
{
public:
    explicit CBruteForceCron(const std::string& expression)
    {
        std::vector<std::string> fields;
        // Splits at every single space, so the expression needs exactly one blank between fields
        // and at least six fields.
        boost::split(fields, expression, boost::is_any_of(" "));
        if (fields.size() == 6)
        {
            fields.push_back("*");
        }
        m_seconds = Expand(fields[0], 0, 59, {});
        m_minutes = Expand(fields[1], 0, 59, {});
        m_hours = Expand(fields[2], 0, 23, {});
        // `?` fills the set like `*`, but the flag makes MinuteMatches decide the day by weekday
        // alone.
        m_anyDayOfMonth = fields[3] == "?";
        m_daysOfMonth = Expand(m_anyDayOfMonth ? "*" : fields[3], 1, 31, {});
        m_months =
            Expand(fields[4], 1, 12,
                   {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"});
        m_anyDayOfWeek = fields[5] == "?";
        m_weekdays =
            Expand(m_anyDayOfWeek ? "*" : fields[5], 0, 6, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"});
        m_years = Expand(fields[6], 1970, 2099, {});
    }

    /// The first matching second after `from`, searched up to `until`.
    boost::posix_time::ptime Next(const boost::posix_time::ptime& from,
                                  const boost::posix_time::ptime& until) const
    {
        namespace pt = boost::posix_time;
        // Fractions are dropped so that whole seconds are compared below: from 12:00:00.5, an
        // occurrence at 12:00:00 does not count as later.
        const auto fromSecond = pt::ptime(from.date(), pt::seconds(from.time_of_day().total_seconds()));
        // Starts in the minute of `from` itself: from 12:00:30 with seconds 0 and 45, the answer
        // is 12:00:45 if that minute matches.
        auto minute = pt::ptime(from.date(), pt::minutes(from.time_of_day().total_seconds() / 60));
        for (; minute <= until; minute += pt::minutes(1))
        {
            if (!MinuteMatches(minute))
            {
                continue;
            }
            // The set is in ascending order, so the first second past fromSecond is the earliest.
            for (const int second : m_seconds)
            {
                const auto candidate = minute + pt::seconds(second);
                if (candidate > fromSecond)
                {
                    // The last minute read is the one of `until`: a second
                    // of it past `until` is no occurrence either.
                    return candidate <= until ? candidate : pt::ptime(pt::not_a_date_time);
                }
            }
        }
        return pt::not_a_date_time;
    }

private:
    static int Number(const std::string& text, const std::vector<std::string>& names)
    {
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            if (boost::iequals(text, names[i]))
            {
                // Twelve names mean months, which count from 1; weekdays count from 0. So `jan`
                // gives 1 and `sun` gives 0.
                return static_cast<int>(i) + (names.size() == 12 ? 1 : 0);
            }
        }
        const int value = std::stoi(text);
        // Weekday 7 is another name of Sunday, wherever it stands.
        return names.size() == 7 && value == 7 ? 0 : value;
    }

    static std::set<int> Expand(const std::string& field, int low, int high,
                                const std::vector<std::string>& names)
    {
        std::set<int> values;
        std::vector<std::string> items;
        boost::split(items, field, boost::is_any_of(","));
        for (const auto& item : items)
        {
            std::vector<std::string> stepParts;
            boost::split(stepParts, item, boost::is_any_of("/"));
            const int step = stepParts.size() > 1 ? std::stoi(stepParts[1]) : 0;
            int from = low;
            int to = high;
            if (stepParts[0] != "*")
            {
                std::vector<std::string> bounds;
                boost::split(bounds, stepParts[0], boost::is_any_of("-"));
                from = Number(bounds[0], names);
                // A single value with a step runs on to the field's high end: minute `5/20` gives
                // 5, 25 and 45, while plain `5` gives only 5.
                to = bounds.size() > 1 ? Number(bounds[1], names) : (step > 0 ? high : from);
            }
            for (int v = from; v <= to; v += (step > 0 ? step : 1))
            {
                values.insert(v);
            }
        }
        return values;
    }

    bool MinuteMatches(const boost::posix_time::ptime& minute) const
    {
        const auto date = minute.date();
        const auto time = minute.time_of_day();
        const bool day = m_anyDayOfMonth ? m_weekdays.count(date.day_of_week().as_number()) != 0
                                         : m_daysOfMonth.count(date.day()) != 0;
        return day && m_years.count(date.year()) && m_months.count(date.month()) &&
               m_hours.count(time.hours()) && m_minutes.count(time.minutes());
    }

    std::set<int> m_seconds, m_minutes, m_hours, m_daysOfMonth, m_months, m_weekdays, m_years;
    bool m_anyDayOfMonth = false;
    bool m_anyDayOfWeek = false;
};

}  // namespace Brix::Testing
