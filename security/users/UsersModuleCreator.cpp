// The factory of the users module, assigned while the program starts; the
// kernel's module list pairs it with the name "Users".
#include "kernel/interfaces/ModuleFactory.h"
#include "security/users/UsersModule.h"

extern Brix::Common::Kernel::ModuleFactory UsersModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateUsersModule()
{
    return std::make_shared<Brix::Users::Server::CUsersModule>();
}

[[maybe_unused]] const bool g_registered = (UsersModuleCreator = &CreateUsersModule, true);

}  // namespace
