/*
 * Computes CRC-32 and a 16-bit CRC one byte at a time, using tables that are built at compile
 * time. Both functions can continue from an earlier result, so data may be fed in pieces, in
 * order.
 */
#include "pki/crypto/Checksums.h"

#include <array>

namespace Brix::Pki
{

namespace
{

constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t value = i;
        // Works from the low bit upwards: entry 0x80 reaches 1 after seven shifts, and the eighth
        // step turns it into 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint16_t, 256> MakeCrc16Table()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint16_t value = static_cast<uint16_t>(i << 8);
        // Works from the high bit downwards: entry 1 starts as 0x0100, reaches 0x8000 after seven
        // shifts and ends as 0x1021.
        for (int bit = 0; bit < 8; ++bit)
            value = static_cast<uint16_t>((value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1);
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();
constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

}  // namespace

uint32_t Crc32Update(const void* data, size_t count, uint32_t previous)
{
    if (count == 0 || !data)
        return previous;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Undoes the inversion of the final return, so passing the last result as previous resumes the
    // same register; 0 starts a new checksum.
    uint32_t crc = ~previous;
    for (size_t i = 0; i < count; ++i)
        crc = kCrc32Table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint16_t Crc16Ccitt(const void* data, size_t count, uint16_t initial)
{
    if (!data)
        return initial;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint16_t crc = initial;
    // The cast drops the bits shifted above 16. Nothing is inverted, so the result can be passed
    // back as initial unchanged.
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

}  // namespace Brix::Pki
