#pragma once
// The keyed byte scrambler for secrets held in memory and for records of the
// native-module files. Applying it twice at the same position restores the bytes.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// XORs each byte in place with one byte of each of six key tables (lengths
/// 31, 29, 23, 17, 13, 11); each table's index starts at `position` modulo
/// its length and advances by one per byte. The tables are fixed: data
/// scrambled by any deliverable or stored earlier reads back with the same ones.
void ScrambleBytes(void* data, uint64_t position, size_t count);

}  // namespace Brix::Pki
