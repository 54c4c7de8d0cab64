// The factory of the security module, assigned while the program starts; the
// kernel's module list pairs it with the name "Security".
#include "kernel/interfaces/ModuleFactory.h"
#include "security/ServerSecurityModule.h"

extern Brix::Common::Kernel::ModuleFactory SecurityModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateSecurityModule()
{
    return std::make_shared<Brix::Security::Server::CServerSecurityModule>();
}

[[maybe_unused]] const bool g_registered = (SecurityModuleCreator = &CreateSecurityModule, true);

}  // namespace
