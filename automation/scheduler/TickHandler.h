#pragma once

#include <cstdint>
#include <memory>

namespace Brix::Common::Kernel
{
class IMessage;
}
namespace Brix::Common::Security
{
class CUserContext;
}

namespace Brix::Scheduler
{

/// Receives every tick of the time scheduler: the registered message and the
/// registrant's user context. Called on the timer thread with the scheduler's
/// table lock held, so it must not call back into the scheduler.
class ITickHandler
{
public:
    virtual ~ITickHandler() = default;

    virtual void Tick(std::shared_ptr<Brix::Common::Kernel::IMessage> userData,
                      std::shared_ptr<Brix::Common::Security::CUserContext> userContext) = 0;
};

/// Told by the clock watch when the system clock jumped.
class ITimeChangeObserver
{
public:
    virtual ~ITimeChangeObserver() = default;

    /// `delta`: the jump in whole seconds, positive when the clock moved forward.
    virtual void NotifyTimeChanged(std::int64_t delta) = 0;
};

}  // namespace Brix::Scheduler
