/*
 * Derives a fixed-length binary key from a device fingerprint by serializing the message and
 * hashing the bytes, so two fingerprints share a key when they serialize alike.
 */
#include "database/mappers/authentication/FingerprintHash.h"

#include <cstdint>
#include <stdexcept>

#include "Services/Authentication/fingerprint.pb.h"
#include "pki/crypto/Sha256.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

std::string ComputeFingerprintHash(
    const Brix::Common::Services::Authentication::DeviceFingerprint& fingerprint)
{
    std::string digest(32, '\0');
    const std::string serialized = fingerprint.SerializeAsString();
    if (serialized.empty())
        return digest;
    // Sha256 writes into the buffer sized above and reports failure by a nonzero result, which
    // becomes an exception here so that no half-made key is returned.
    if (Brix::Pki::Sha256(serialized.data(), serialized.size(),
                          reinterpret_cast<std::uint8_t*>(digest.data()), digest.size()) != 0)
        throw std::runtime_error("ComputeFingerprintHash: the digest could not be computed");
    return digest;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
