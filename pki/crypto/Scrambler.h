#pragma once
// The keyed byte scrambler for secrets held in memory and for records of the
// native-module files. Applying it twice at the same position restores the bytes.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// XORs each byte in place with one byte of each of the six sequences of the
/// installed scramble key table (ScrambleKeyTable.h); each sequence's index
/// starts at `position` modulo its length and advances by one per byte.
/// Returns false, leaving the bytes as they are, when no table is installed.
bool ScrambleBytes(void* data, uint64_t position, size_t count);

}  // namespace Brix::Pki
