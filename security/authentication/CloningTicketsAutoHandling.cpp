/*
 * Runs the daily care of cloning tickets: it arms the next run, has old unanswered tickets
 * answered, then has old tickets removed. Both steps read their age limit from the environment on
 * each run, so they are switched on and off independently. The enrolment server service does the
 * actual work, and its errors pass through to the caller.
 */
#include "security/authentication/CloningTicketsAutoHandling.h"

#include <cstdint>

#include "DataDefinition/Authentication/cloning_ticket_answer_proto.pb.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/EnvironmentValues.h"
#include "security/authentication/ModuleTimers.h"
#include "security/authentication/interfaces/IEnrollmentServerService.h"

namespace Brix::Authentication::Server
{

namespace
{

// An age of -1 days switches a step off.
constexpr std::int32_t kSwitchedOff = -1;
// The one answer that is passed on, kept as a 32-bit integer to compare with the configured one.
constexpr std::int32_t kOnlyAnswer =
    Brix::Common::DataDefinition::Authentication::CLONING_PERFORMED_CREATE_COMPUTER;

std::shared_ptr<spdlog::logger> Logger()
{
    return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Authentication);
}

}  // namespace

CCloningTicketsAutoHandling::CCloningTicketsAutoHandling(std::shared_ptr<IEnrollmentServerService> service,
                                                         std::shared_ptr<CSleepEventRegistrar> timers)
    : m_service(std::move(service)), m_timers(std::move(timers))
{
}

void CCloningTicketsAutoHandling::Run()
{
    Logger()->debug(
        "AutoHandlingCloningTicketsMessage: (start) checking if there are cloning messages to be resolved.");
    m_timers->Register<Brix::Common::Message::Authentication::CAutoHandlingCloningTicketsMessage>(
        kCloningTicketsSeconds);
    // Answering goes before cleaning up. With limits of 7 and 30 days, a 40-day-old unanswered
    // ticket would otherwise be removed without an answer.
    AutoAnswerCloningMessage();
    AutoCleanUpCloningMessage();
    Logger()->debug(
        "AutoHandlingCloningTicketsMessage: (end) checking if there are cloning messages to be resolved.");
}

void CCloningTicketsAutoHandling::AutoAnswerCloningMessage()
{
    const auto logger = Logger();
    logger->debug("AutoAnswerCloningMessage: (begin)");
    const auto days = GetEnvironmentValue(kCloningAutoAnswerDaysVariable, kSwitchedOff);
    // A variable set to -1 ends here just like an unset one.
    if (days == kSwitchedOff)
    {
        logger->debug("AutoAnswerCloningMessage: (end) system variable not found, resolving skipped.");
        return;
    }
    // The configured answer is tested only once the step is switched on, so the warning does not
    // appear while it is off. The plain return lets Run go on to the clean-up.
    if (CloningDefaultAnswer() != kOnlyAnswer)
    {
        logger->warn("AutoAnswerCloningMessage: (end) unsupported cloning answer, resolving skipped.");
        return;
    }
    m_service->AutoAnswerCloningTickets(days, kOnlyAnswer);
    logger->debug("AutoAnswerCloningMessage: (end)");
}

void CCloningTicketsAutoHandling::AutoCleanUpCloningMessage()
{
    const auto logger = Logger();
    logger->debug("AutoCleanUpCloningMessage: (begin)");
    const auto days = GetEnvironmentValue(kCloningAutoCleanUpDaysVariable, kSwitchedOff);
    if (days == kSwitchedOff)
    {
        logger->debug("AutoCleanUpCloningMessage: (end) system variable not found, resolving skipped.");
        return;
    }
    // No answer setting is consulted here, so an unsupported answer does not hold back the
    // removal.
    m_service->AutoCleanUpCloningTickets(days);
    logger->debug("AutoCleanUpCloningMessage: (end)");
}

}  // namespace Brix::Authentication::Server
