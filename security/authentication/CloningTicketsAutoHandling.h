#pragma once
// Answers old unanswered cloning tickets and removes old tickets, once a
// day, as the server's environment asks (EnvironmentValues.h): without the
// variables a run only logs that it skipped. The database work is the
// enrolment server service's, in batches. Keeps no state between runs.
#include <memory>

namespace Brix::Authentication::Server
{

class CSleepEventRegistrar;
class IEnrollmentServerService;

class CCloningTicketsAutoHandling
{
public:
    CCloningTicketsAutoHandling(std::shared_ptr<IEnrollmentServerService> service,
                                std::shared_ptr<CSleepEventRegistrar> timers);

    /// One run: arms the next one a day later first, so a failing run still
    /// leaves it armed, then answers and then cleans up. An error of the
    /// service ends the run there and reaches the caller.
    void Run();
    /// Answers the unanswered tickets older than the configured days with
    /// the configured answer; only "cloning performed, create computer" (2)
    /// is given, any other answer skips with a warning.
    void AutoAnswerCloningMessage();
    /// Removes the tickets, answered or not, older than the configured days.
    void AutoCleanUpCloningMessage();

private:
    std::shared_ptr<IEnrollmentServerService> m_service;
    std::shared_ptr<CSleepEventRegistrar> m_timers;
};

}  // namespace Brix::Authentication::Server
