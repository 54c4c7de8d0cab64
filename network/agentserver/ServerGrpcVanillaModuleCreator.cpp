// The factory of the agent-facing gRPC module, assigned while the program
// starts; the kernel's module list pairs it with the name "ServerGrpcVanilla".
#include "kernel/interfaces/ModuleFactory.h"
#include "network/agentserver/ServerGrpcVanillaModule.h"

extern Brix::Common::Kernel::ModuleFactory ServerGrpcVanillaModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateServerGrpcVanillaModule()
{
    return std::make_shared<Brix::NetworkGrpc::ServerGrpcVanilla::CServerGrpcVanillaModule>();
}

[[maybe_unused]] const bool g_registered =
    (ServerGrpcVanillaModuleCreator = &CreateServerGrpcVanillaModule, true);

}  // namespace
