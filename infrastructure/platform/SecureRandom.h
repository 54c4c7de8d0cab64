#pragma once
// The operating system's cryptographically secure random source.

#include <cstddef>

namespace Brix::Platform
{

/// Fills `count` bytes from getrandom, retrying interrupted and short reads.
/// Returns false when the source cannot supply them all; the bytes are then
/// not to be used.
bool FillSecureRandom(void* output, size_t count);

}  // namespace Brix::Platform
