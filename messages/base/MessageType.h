#pragma once

#include <cstdint>

namespace Brix::Common::Kernel
{

/// Bus message type numbers of the server process. Modules subscribe under
/// these numbers and the module host finds a request's handler by them. The
/// numbers never leave the process. Any signed 32-bit value is a valid
/// MessageType; the named values are those the kernel itself needs, the area
/// catalogues add theirs.
enum MessageType : std::int32_t
{
    MT_ResponseException = 0,
    MT_ConfigurationChangedMessage = 3,
    MT_KernelModulesStarted = 34,
};

}  // namespace Brix::Common::Kernel
