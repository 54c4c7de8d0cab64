// The factory of the Replication module, assigned while the program starts;
// the kernel's module list pairs it with the name "Replication".
#include "kernel/interfaces/ModuleFactory.h"
#include "network/replication/ReplicationModule.h"

extern Brix::Common::Kernel::ModuleFactory ReplicationModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateReplicationModule()
{
    return std::make_shared<Brix::Replication::CReplicationModule>();
}

[[maybe_unused]] const bool g_registered = (ReplicationModuleCreator = &CreateReplicationModule, true);

}  // namespace
