#pragma once

#include "kernel/modhost/NativeModule.h"

namespace Brix::Kernel::ModuleHost::StandIn
{

/// The entry function of the in-process stand-in of the configuration engine
/// (module 40), bound to its verified module file.
/// It keeps the configuration values in one in-memory JSON tree (paths are
/// member names joined by "."), answers the "_CE.rpc_api." requests the
/// server sends (values read and written, directly or inside transactions,
/// policy and configuration conversions, policy processing), applies and
/// exports policies as JSON merge patches and calls the registered change
/// notifications after every change. A request that carries a "user_id" is
/// reported to the host (host service 2701) before each step and refused
/// when the host denies it; requests without one are the server's own.
std::uint32_t ConfigEngineEntry(std::uint32_t command, NativeWord, NativeWord, NativeWord, NativeWord,
                                NativeWord, NativeWord, NativeWord);

/// How often the engine was initialised (command 21500) in this process.
unsigned ConfigEngineInitialisations();

}  // namespace Brix::Kernel::ModuleHost::StandIn
