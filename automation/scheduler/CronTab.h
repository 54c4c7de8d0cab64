/*
 * Bundles the seven fields of one schedule with the text they came from. The constructor stores
 * everything and then runs the day check, so a caller never gets an object whose day fields
 * conflict. After that only const getters remain, and the fields sit behind pointers to const.
 */
#pragma once

#include <memory>
#include <string>

#include "automation/scheduler/CrontabField.h"
#include "automation/scheduler/CrontabFieldDayOfMonth.h"
#include "automation/scheduler/CrontabFieldDayOfWeek.h"

namespace Brix::Scheduler
{

/// A parsed cron expression: its normalised text and its seven finished
/// fields. Immutable; shared read-only by any number of threads.
class CCronTab
{
public:
    /// Throws CCrontabValidationException "Both dayOfMonth & dayOfWeek have
    /// values." unless exactly one of the two day fields is `?`.
    CCronTab(std::string expression, std::shared_ptr<const CCrontabFieldDayOfMonth> dayOfMonth,
             std::shared_ptr<const CCrontabFieldDayOfWeek> dayOfWeek,
             std::shared_ptr<const CCrontabFieldHour> hour, std::shared_ptr<const CCrontabFieldMinute> minute,
             std::shared_ptr<const CCrontabFieldMonth> month,
             std::shared_ptr<const CCrontabFieldSecond> second,
             std::shared_ptr<const CCrontabFieldYear> year);

    // The field getters hand out a further owner, so a field stays alive for the caller even after
    // this object is gone.
    std::shared_ptr<const CCrontabFieldDayOfMonth> GetDayOfMonth() const { return m_dayOfMonth; }
    std::shared_ptr<const CCrontabFieldDayOfWeek> GetDayOfWeek() const { return m_dayOfWeek; }
    std::shared_ptr<const CCrontabFieldHour> GetHour() const { return m_hour; }
    std::shared_ptr<const CCrontabFieldMinute> GetMinute() const { return m_minute; }
    std::shared_ptr<const CCrontabFieldMonth> GetMonth() const { return m_month; }
    std::shared_ptr<const CCrontabFieldSecond> GetSecond() const { return m_second; }
    std::shared_ptr<const CCrontabFieldYear> GetYear() const { return m_year; }
    // Returns a copy, so the caller may change it without touching the stored text.
    std::string GetExpression() const { return m_expression; }

private:
    // Runs from the constructor body, once the members it reads are set.
    void Validate() const;

    // The constructor's check dereferences the two day pointers; the other five are only stored.
    std::shared_ptr<const CCrontabFieldDayOfMonth> m_dayOfMonth;
    std::shared_ptr<const CCrontabFieldDayOfWeek> m_dayOfWeek;
    std::shared_ptr<const CCrontabFieldHour> m_hour;
    std::shared_ptr<const CCrontabFieldMinute> m_minute;
    std::shared_ptr<const CCrontabFieldMonth> m_month;
    std::shared_ptr<const CCrontabFieldSecond> m_second;
    std::shared_ptr<const CCrontabFieldYear> m_year;
    std::string m_expression;
};

using CCronTabPtr = std::shared_ptr<const CCronTab>;

}  // namespace Brix::Scheduler
