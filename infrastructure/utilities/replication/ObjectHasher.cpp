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

}  // namespace Brix::Common::Replication
