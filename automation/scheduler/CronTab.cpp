/*
 * Builds a schedule object from finished fields and refuses one whose two day fields do not
 * complement each other.
 */
#include "automation/scheduler/CronTab.h"

#include "automation/scheduler/CrontabExceptions.h"

namespace Brix::Scheduler
{

CCronTab::CCronTab(std::string expression, std::shared_ptr<const CCrontabFieldDayOfMonth> dayOfMonth,
                   std::shared_ptr<const CCrontabFieldDayOfWeek> dayOfWeek,
                   std::shared_ptr<const CCrontabFieldHour> hour,
                   std::shared_ptr<const CCrontabFieldMinute> minute,
                   std::shared_ptr<const CCrontabFieldMonth> month,
                   std::shared_ptr<const CCrontabFieldSecond> second,
                   std::shared_ptr<const CCrontabFieldYear> year)
    : m_dayOfMonth(std::move(dayOfMonth)),
      m_dayOfWeek(std::move(dayOfWeek)),
      m_hour(std::move(hour)),
      m_minute(std::move(minute)),
      m_month(std::move(month)),
      m_second(std::move(second)),
      m_year(std::move(year)),
      m_expression(std::move(expression))
{
    Validate();
}

void CCronTab::Validate() const
{
    // Equality catches both bad cases: `0 0 12 * * *` gives false == false and two `?` give true
    // == true, while `0 0 12 * * ?` passes. Both day pointers must be non-null here.
    if (m_dayOfMonth->HasNoSpecificValue() == m_dayOfWeek->HasNoSpecificValue())
    {
        throw CCrontabValidationException("Both dayOfMonth & dayOfWeek have values.");
    }
}

}  // namespace Brix::Scheduler
