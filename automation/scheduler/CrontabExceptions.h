#pragma once

#include <stdexcept>

namespace Brix::Scheduler
{

/// A cron expression, a field value or a time-event setting is rejected.
class CCrontabValidationException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A schedule has no occurrence where one is needed.
class CCrontabNoEventException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Every occurrence of a schedule lies in the past.
class CCrontabTimeInPastException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Brix::Scheduler
