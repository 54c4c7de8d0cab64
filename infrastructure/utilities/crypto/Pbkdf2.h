#pragma once
// PBKDF2 (RFC 8018) with HMAC-SHA-1 or HMAC-SHA-256 over the certificate
// library's hash objects.

#include <cstdint>
#include <string>

namespace HashPassword
{

/// The derived key of exactly `keyLength` bytes for hash identifier 3
/// (SHA-1) or 5 (SHA-256). Throws std::runtime_error for other identifiers
/// or a key shorter than the digest.
std::string Pbkdf2(int32_t hashId, const std::string& password, const std::string& salt, uint32_t iterations,
                   size_t keyLength);

}  // namespace HashPassword

std::string Pbkdf2Sha1(const std::string& password, const std::string& salt, uint32_t iterations,
                       size_t keyLength);
std::string Pbkdf2Sha256(const std::string& password, const std::string& salt, uint32_t iterations,
                         size_t keyLength);
