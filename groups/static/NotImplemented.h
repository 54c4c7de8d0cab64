#pragma once
// The failure of a handler whose work is not written yet; its row stays out
// of data/enabled-handlers.txt, so no message reaches it on the bus.
#include <stdexcept>
#include <string>

namespace Brix::StaticGroups::Server
{

[[noreturn]] inline void ThrowNotImplemented(const char* handler)
{
    throw std::runtime_error(std::string("CServerStaticGroupsModule::") + handler + ": not implemented");
}

}  // namespace Brix::StaticGroups::Server
