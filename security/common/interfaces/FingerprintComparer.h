#pragma once

#include <cstdint>

namespace Brix::Common::Services::Authentication
{
class DeviceFingerprint;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Authentication::Common
{

/// Compares hardware fingerprints with a comparing strategy chosen by number.
/// Every caller in the server asks for strategy 0, the only one there is.
class IFingerprintComparer
{
public:
    using DeviceFingerprint = Brix::Common::Services::Authentication::DeviceFingerprint;

    virtual ~IFingerprintComparer() = default;

    /// Whether the two fingerprints describe the same hardware; `difference`
    /// receives how far apart they are (lower is closer, 0 when they are not
    /// similar). Throws std::runtime_error "comparing strategy not supported"
    /// for a strategy number without strategy.
    virtual bool IsSimilar(const DeviceFingerprint& fingerprint, const DeviceFingerprint& other,
                           std::int32_t& difference, std::int32_t strategyType) = 0;
    /// Whether the fingerprint is too incomplete to be compared. Throws like
    /// `IsSimilar`.
    virtual bool IsMalformed(const DeviceFingerprint& fingerprint, std::int32_t strategyType) = 0;
};

}  // namespace Brix::Authentication::Common
