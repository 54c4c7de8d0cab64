// The factory of the authentication module, assigned while the program
// starts; the kernel's module list pairs it with the name "Authentication".
#include "kernel/interfaces/ModuleFactory.h"
#include "security/authentication/AuthenticationModule.h"

extern Brix::Common::Kernel::ModuleFactory AuthenticationModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateAuthenticationModule()
{
    return std::make_shared<Brix::Authentication::Server::CAuthenticationModule>();
}

[[maybe_unused]] const bool g_registered = (AuthenticationModuleCreator = &CreateAuthenticationModule, true);

}  // namespace
