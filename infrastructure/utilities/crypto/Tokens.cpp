/*
 * Creates random token texts, digests them with SHA-256 and hashes those digests for use as
 * container keys. A token goes to its holder as text, while GenerateRefreshTokenHash gives the
 * fixed 32 bytes to look it up by, and TokenDigestHasher reduces these to a bucket value.
 */
#include "infrastructure/utilities/crypto/Tokens.h"

#include <stdexcept>
#include <string>

#include "infrastructure/platform/SecureRandom.h"
#include "pki/crypto/Sha256.h"

namespace Brix::Security::Server
{

namespace
{

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t kTokenLength = 64;

}  // namespace

std::string GenerateTokenText()
{
    uint8_t bytes[kTokenLength];
    if (!Brix::Platform::FillSecureRandom(bytes, sizeof bytes))
        throw std::runtime_error("GenerateTokenText: the system random source failed");
    std::string token;
    token.reserve(kTokenLength);
    for (uint8_t byte : bytes)
    {
        // The byte read as signed and widened, so bytes from 128 map as the
        // issued tokens always did.
        const auto widened = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(byte)));
        // Byte 200 is read as -56 and widened to 2^64 - 56, whose remainder by 62 is 22, a "w";
        // the plain byte would give 14, an "o".
        token += kAlphabet[widened % 62];
    }
    return token;
}

TokenDigest GenerateRefreshTokenHash(const std::string& token)
{
    TokenDigest digest{};
    // An empty token still passes a valid pointer, with length 0.
    static const char kEmpty = 0;
    const int code =
        Brix::Pki::Sha256(token.empty() ? &kEmpty : token.data(), token.size(), digest.data(), digest.size());
    if (code != 0)
        throw std::runtime_error("GenerateRefreshTokenHash: sha256 failed with error " +
                                 std::to_string(code) + ".");
    return digest;
}

size_t TokenDigestHasher::operator()(const TokenDigest& digest) const
{
    uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (size_t word = 0; word < 4; ++word)
    {
        uint64_t value = 0;
        // Assembling the word by shifts gives the same value on machines of either byte order.
        for (size_t b = 0; b < 8; ++b)
            value |= static_cast<uint64_t>(digest[word * 8 + b]) << (8 * b);
        hash ^= value;
        hash *= 0xFF51AFD7ED558CCDull;
        // Multiplication carries differences only towards higher bits; this shift brings them back
        // down to the low bits, which a narrower size_t keeps.
        hash ^= hash >> 33;
    }
    return static_cast<size_t>(hash);
}

}  // namespace Brix::Security::Server
