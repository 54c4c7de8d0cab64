// The factory of the dynamic groups module, assigned while the program
// starts; the kernel's module list pairs it with the name "Groupeval".
#include "groups/dynamic/GroupevalModule.h"
#include "kernel/interfaces/ModuleFactory.h"

extern Brix::Common::Kernel::ModuleFactory GroupevalModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateGroupevalModule()
{
    return std::make_shared<Brix::Groupeval::Server::CGroupevalModule>();
}

[[maybe_unused]] const bool g_registered = (GroupevalModuleCreator = &CreateGroupevalModule, true);

}  // namespace
