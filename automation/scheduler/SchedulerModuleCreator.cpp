// The factory of the scheduler module, assigned while the program starts;
// the kernel's module list pairs it with the name "Scheduler".
#include "automation/scheduler/SchedulerModule.h"
#include "kernel/interfaces/ModuleFactory.h"

extern Brix::Common::Kernel::ModuleFactory SchedulerModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateSchedulerModule()
{
    return std::make_shared<Brix::Scheduler::CSchedulerModule>();
}

[[maybe_unused]] const bool g_registered = (SchedulerModuleCreator = &CreateSchedulerModule, true);

}  // namespace
