// The factory of the database module, assigned while the program starts;
// the kernel's module list pairs it with the name "Database".
#include "database/module/DatabaseModule.h"
#include "kernel/interfaces/ModuleFactory.h"

extern Brix::Common::Kernel::ModuleFactory DatabaseModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateDatabaseModule()
{
    return std::make_shared<Brix::Database::Database::CDatabaseModule>();
}

[[maybe_unused]] const bool g_registered = (DatabaseModuleCreator = &CreateDatabaseModule, true);

}  // namespace
