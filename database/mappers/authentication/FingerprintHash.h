#pragma once

#include <string>

namespace Brix::Common::Services::Authentication
{
class DeviceFingerprint;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The 32-byte key under which a fingerprint's hash record is stored: the
/// SHA-256 digest of its protocol-buffer serialization, or 32 zero bytes for
/// a fingerprint whose fields are all at their defaults (which serializes to
/// nothing).
std::string ComputeFingerprintHash(
    const Brix::Common::Services::Authentication::DeviceFingerprint& fingerprint);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
