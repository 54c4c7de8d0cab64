#pragma once

#include <cstdint>

namespace Brix::Scheduler
{

/// One unsigned 32-bit number from the system's random device
/// (/dev/urandom), a fresh draw on every call. Throws a standard exception
/// when the device cannot be opened or read.
std::uint32_t DrawRandomNumber();

}  // namespace Brix::Scheduler
