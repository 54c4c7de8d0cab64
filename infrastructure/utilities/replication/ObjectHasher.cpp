#include "infrastructure/utilities/replication/ObjectHasher.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include "pki/crypto/Sha256.h"

namespace Brix::Common::Replication
{

std::string ComputeSha256HexText(const std::string& text)
{
    static const char kEmpty = 0;
    std::array<std::uint8_t, 32> digest{};
    if (Brix::Pki::Sha256(text.empty() ? &kEmpty : text.data(), text.size(), digest.data(), digest.size()) !=
        0)
        throw std::runtime_error("CObjectHasher: Failed to computeSHA256 hash");
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const auto byte : digest)
    {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

namespace
{
int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}
}  // namespace

std::string CObjectHasher::HexToBinary(const std::string& text)
{
    if (text.size() % 2 != 0)
        throw std::runtime_error("CObjectHasher: Input hexadecimal string is incomplete or malformed");
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            throw std::runtime_error(
                "CObjectHasher: Input hexadecimal string contains unexpected characters");
        bytes += static_cast<char>((high << 4) | low);
    }
    return bytes;
}

}  // namespace Brix::Common::Replication
