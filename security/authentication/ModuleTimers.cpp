/*
 * Wraps a job's message in a sleep event and sends it through the module, and arms the three first
 * runs that way.
 */
#include "security/authentication/ModuleTimers.h"

#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/Scheduler.h"
#include "security/authentication/interfaces/IAuthenticationModule.h"

namespace Brix::Authentication::Server
{

CSleepEventRegistrar::CSleepEventRegistrar(
    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> module)
    : m_module(std::move(module))
{
}

void CSleepEventRegistrar::Send(std::int32_t seconds,
                                const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) const
{
    auto event = std::make_shared<Brix::Common::Message::Scheduler::CRegisterSleepEvent>();
    // The delay must not be negative: the cast would turn -1 into 4294967295 seconds.
    event->SetSleepTime(static_cast<std::uint32_t>(seconds));
    event->SetUserData(message);
    event->SetReadOnly();
    m_module->SendMessage(event);
}

void ArmMaintenanceJobs(const CSleepEventRegistrar& timers)
{
    namespace Msg = Brix::Common::Message::Authentication;
    // Five minutes after the start, with the cloning tickets one minute later; the error flush has
    // no shorter first delay and waits a full day.
    timers.Register<Msg::CSynchronizeDevicesMessage>(kFirstDeviceSynchronizationSeconds);
    timers.Register<Msg::CAutoHandlingCloningTicketsMessage>(kFirstCloningTicketsSeconds);
    timers.Register<Msg::CAuthenticationModuleFlushErrorsMessage>(kFlushErrorsSeconds);
}

}  // namespace Brix::Authentication::Server
