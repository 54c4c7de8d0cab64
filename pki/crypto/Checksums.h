#pragma once
// The CRC-32 of ZIP and zlib and the CRC-16 with polynomial 0x1021.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// CRC-32 (reflected polynomial 0xEDB88320): a running value starts at 0 and
/// continues by passing the last result; count 0 returns `previous`.
uint32_t Crc32Update(const void* data, size_t count, uint32_t previous);

/// CRC-16 with polynomial 0x1021, most significant bit first, no final
/// inversion; the caller supplies the initial value.
uint16_t Crc16Ccitt(const void* data, size_t count, uint16_t initial);

}  // namespace Brix::Pki
