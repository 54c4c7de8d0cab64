#pragma once
// The authentication module's maintenance jobs have no timer of their own:
// each run is a one-shot sleep event on the scheduler, which sends the job's
// message back to the module when the delay has passed, and each job arms
// its own next run.
#include <cstdint>
#include <memory>

namespace Brix::Authentication::Common
{
class IAuthenticationModule;
}

namespace Brix::Common::Kernel
{
class IMessage;
}

namespace Brix::Authentication::Server
{

// Device synchronisation: first run, then every four hours.
inline constexpr std::int32_t kFirstDeviceSynchronizationSeconds = 300;
inline constexpr std::int32_t kDeviceSynchronizationSeconds = 14400;
// Automatic handling of cloning tickets: first run, then daily.
inline constexpr std::int32_t kFirstCloningTicketsSeconds = 360;
inline constexpr std::int32_t kCloningTicketsSeconds = 86400;
// Flush of the grouped authentication errors, daily.
inline constexpr std::int32_t kFlushErrorsSeconds = 86400;

/// Registers the scheduler's sleep events in the module's name. Holds the
/// module by shared reference; any thread.
class CSleepEventRegistrar
{
public:
    explicit CSleepEventRegistrar(
        std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> module);

    /// Asks the scheduler to send a new, empty `Message` back after
    /// `seconds`. The message and the event are read-only before they leave
    /// the thread. The bus's failure to deliver (nobody subscribed for the
    /// event) reaches the caller.
    template <class Message>
    void Register(std::int32_t seconds) const
    {
        auto message = std::make_shared<Message>();
        message->SetReadOnly();
        Send(seconds, message);
    }

private:
    void Send(std::int32_t seconds, const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) const;

    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> m_module;
};

/// The first runs of the three jobs, armed when the module starts: device
/// synchronisation, cloning tickets, error flush, in this order.
void ArmMaintenanceJobs(const CSleepEventRegistrar& timers);

}  // namespace Brix::Authentication::Server
