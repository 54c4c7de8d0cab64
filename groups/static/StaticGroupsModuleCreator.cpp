// The factory of the static groups module, assigned while the program
// starts; the kernel's module list pairs it with the name "StaticGroups".
#include "groups/static/ServerStaticGroupsModule.h"
#include "kernel/interfaces/ModuleFactory.h"

extern Brix::Common::Kernel::ModuleFactory StaticGroupsModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateStaticGroupsModule()
{
    return std::make_shared<Brix::StaticGroups::Server::CServerStaticGroupsModule>();
}

[[maybe_unused]] const bool g_registered = (StaticGroupsModuleCreator = &CreateStaticGroupsModule, true);

}  // namespace
