/*
 * Hashes a token value into 32 raw bytes, the same value giving the same digest each time, which
 * makes lookups by digest possible.
 */
#include "database/mappers/authentication/SessionTokenDigest.h"

#include <cstdint>
#include <stdexcept>

#include "pki/crypto/Sha256.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

std::string SessionTokenDigest(const std::string& value)
{
    std::string digest(32, '\0');
    // A nonzero result means failure and throws, so the zero-filled buffer is never returned as a
    // digest.
    if (Brix::Pki::Sha256(value.data(), value.size(), reinterpret_cast<std::uint8_t*>(digest.data()),
                          digest.size()) != 0)
        throw std::runtime_error("SessionTokenDigest: the digest could not be computed");
    return digest;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
