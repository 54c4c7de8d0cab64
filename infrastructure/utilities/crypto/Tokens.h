#pragma once
// Bearer-token primitives: new token texts, their stored digests, a hash of
// digests for unordered containers and the default lifetimes.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Brix::Security::Server
{

using TokenDigest = std::array<uint8_t, 32>;

/// 64 characters of "a-z", "1234567890" and "A-Z" from the system's secure
/// random source. Throws std::runtime_error when the source fails.
std::string GenerateTokenText();

/// The SHA-256 digest of the token text's bytes, raw: what the store keeps
/// of a refresh token.
TokenDigest GenerateRefreshTokenHash(const std::string& token);

/// Spreads token digests over buckets; the value never leaves the process.
struct TokenDigestHasher
{
    size_t operator()(const TokenDigest& digest) const;
};

struct CTokenLifetimes
{
    std::chrono::nanoseconds tokenLifetime = std::chrono::seconds(1800);
    std::chrono::nanoseconds longLifetime = std::chrono::seconds(864000);
    std::chrono::nanoseconds shortLifetime = std::chrono::seconds(30);
};

}  // namespace Brix::Security::Server
