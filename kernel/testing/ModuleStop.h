#pragma once

#include <memory>

namespace Brix::Testing
{

/// Stops a started module as the kernel does, PrepareStop and then Stop
/// waiting for its threads, and drops it; nothing when there is none.
template <typename Module>
void StopAndRelease(std::shared_ptr<Module>& module)
{
    if (!module)
        return;
    module->PrepareStop();
    module->Stop(true);
    module.reset();
}

}  // namespace Brix::Testing
