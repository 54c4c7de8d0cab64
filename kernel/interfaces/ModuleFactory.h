#pragma once

#include <memory>

#include "kernel/interfaces/Module.h"

namespace Brix::Common::Kernel
{

/// A module's factory: creates one new instance on every call. The
/// process-wide factory objects are plain function pointers, so they are
/// empty (null) before any dynamic initialisation runs and a module's
/// source file can assign its factory during static initialisation in any
/// order.
using ModuleFactory = IModulePtr (*)();

}  // namespace Brix::Common::Kernel
