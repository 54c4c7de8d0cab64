/*
 * Converts between bytes and hexadecimal text, so that tests can state and compare values as
 * strings.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Brix::Testing
{

/// Bytes of a hexadecimal text (pairs of digits, no separators).
inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // Comparing i + 1 avoids unsigned wrap-around on empty text and drops an odd last digit: "abc"
    // gives the single byte 0xab.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string ToHex(const uint8_t* bytes, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i)
    {
        // High digit first, so 0x0f becomes "0f".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

}  // namespace Brix::Testing
