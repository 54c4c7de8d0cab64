/*
 * Supplies the Linux network enumerator's only operation, which throws for any path instead of
 * returning an empty list that could pass for an empty network.
 */
#include "infrastructure/utilities/integrations/standin/PlatformIntegrations.h"

#include "kernel/module/InterModuleException.h"

namespace Brix::Common::Library::WindowsNetwork::Platform::Unix
{

std::vector<WindowsNetworkNode> CUnixWindowsNetworkEnumerator::EnumerateNodes(const std::string&)
{
    throw Brix::Common::Module::CLocalizedException(
        "CUnixWindowsNetworkEnumerator::EnumerateNodes is not supported on this platform", 0);
}

}  // namespace Brix::Common::Library::WindowsNetwork::Platform::Unix
