#pragma once

#include <cstdint>
#include <map>

#include "kernel/modhost/NativeModule.h"

namespace Brix::Kernel::ModuleHost::StandIn
{

/// The entry function of the in-process TLS module. Its functions (1803 to
/// 1829) are called with the instance value first, then a pointer to the
/// function's word-sized arguments and their count; statuses and outputs go
/// through pointers among the arguments (outputs of truth values are 32-bit,
/// sizes 64-bit). Credentials and sessions run on the platform layer's TLS
/// engine over memory buffers; statuses are the engine's codes. A handle is
/// served only by the module build that made it: another build answers the
/// incorrect-parameter status and counts the call as misrouted.
std::uint32_t TlsModuleEntry(std::uint32_t command, NativeWord, NativeWord, NativeWord, NativeWord,
                             NativeWord, NativeWord, NativeWord);

/// Live credentials and sessions of the TLS module, by the build that made
/// them.
std::map<std::uint32_t, int> TlsModuleLiveHandles();
/// Calls that reached a build other than the one that made their handle.
int TlsModuleMisroutedCalls();

}  // namespace Brix::Kernel::ModuleHost::StandIn
