#pragma once
// Helpers shared by the platform layer's socket, address and timed-socket
// files.

#include "infrastructure/platform/Sockets.h"

#include <stdint.h>

namespace Brix::Platform
{
/// The descriptor held in a socket value.
int Descriptor(int64_t socket);

/// The system's send and receive flags for the layer's flag bits.
int IoFlags(uint32_t flags);

/// The socket's pending error, taken off the socket and recorded as the last
/// error (0 for none); false when it cannot be read.
bool TakePendingError(int64_t socket, int& pending);

/// A new address record holding a copy of the bytes; null with the last error
/// set when memory runs out.
PlatformAddress* NewRecord(const void* bytes, uint32_t length, int32_t family, int32_t type,
                           int32_t protocol);

/// Whether the record holds an address of the layer's family kind.
bool IsKind(const PlatformAddress* record, int32_t kind);

/// The system socket type for the layer's flag bits.
int TypeFromFlags(uint32_t flags);
}  // namespace Brix::Platform
