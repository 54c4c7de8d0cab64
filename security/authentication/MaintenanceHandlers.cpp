// The module's maintenance jobs, each run on the module's own processor when
// the scheduler sends its message back.
#include <exception>

#include <spdlog/spdlog.h>

#include "infrastructure/logging/LoggersModuleState.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/CloningTicketsAutoHandling.h"
#include "security/authentication/DeviceSynchronization.h"
#include "security/authentication/ModuleTimers.h"
#include "security/authentication/interfaces/IAuthenticationAgentService.h"

namespace Brix::Authentication::Server
{

namespace Msg = Brix::Common::Message::Authentication;

void CAuthenticationModule::SynchronizeDevices(const std::shared_ptr<Msg::CSynchronizeDevicesMessage>&)
{
    m_deviceSynchronization->Run();
}

void CAuthenticationModule::AutoHandlingCloningTickets(
    const std::shared_ptr<Msg::CAutoHandlingCloningTicketsMessage>&)
{
    m_cloningTickets->Run();
}

// A failed flush is logged and the next one still armed; what is no standard
// exception passes and arms nothing.
void CAuthenticationModule::FlushErrors(const std::shared_ptr<Msg::CAuthenticationModuleFlushErrorsMessage>&)
{
    try
    {
        m_authenticationAgentService->FlushErrors();
    }
    catch (const std::exception& error)
    {
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Authentication)
            ->warn(
                "An error occurred while flushing error messages encontered in the last 24 hours, "
                "error=[{}].",
                error.what());
    }
    m_timers->Register<Msg::CAuthenticationModuleFlushErrorsMessage>(kFlushErrorsSeconds);
}

}  // namespace Brix::Authentication::Server
