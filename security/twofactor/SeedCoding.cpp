/*
 * Converts seed bytes to Base64 text and back; encoding is left to the shared library, decoding is
 * done here and ends quietly at the first character that is not a digit.
 */
#include "security/twofactor/SeedCoding.h"

#include "infrastructure/utilities/base64/Base64.h"

namespace zelkorsdk
{
std::string EncodeSeed(const std::string& bytes)
{
    return Brix::Common::Library::EncodeBase64(bytes);
}

std::string DecodeSeed(const std::string& text)
{
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text)
    {
        const int value = Base64DigitValue(static_cast<unsigned char>(c));
        if (value < 0)
            break;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4)
        {
            bytes += static_cast<char>(bits >> 16);
            bytes += static_cast<char>(bits >> 8);
            bytes += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // Two leftover digits hold 12 bits, of which the upper 8 are a byte; three hold 18 bits and
    // give two bytes. "QUI=" has the digits 16, 20 and 8, which yield 65 and 66, "AB". A single
    // leftover digit is too short for a byte and is dropped.
    if (count == 2)
        bytes += static_cast<char>(bits >> 4);
    else if (count == 3)
    {
        bytes += static_cast<char>(bits >> 10);
        bytes += static_cast<char>(bits >> 2);
    }
    return bytes;
}
}  // namespace zelkorsdk
