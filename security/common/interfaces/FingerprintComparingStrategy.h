#pragma once

#include <cstdint>
#include <map>

namespace Brix::Common::Services::Authentication
{
class DeviceFingerprint;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Authentication::Common
{

/// One way of comparing hardware fingerprints: a weighted sum of the
/// attributes in which two fingerprints differ, held against a threshold.
/// A strategy reaches its own threshold, weights and auxiliary counts only
/// through these operations, so that a derived strategy can change any step.
class IFingerprintComparingStrategy
{
public:
    using DeviceFingerprint = Brix::Common::Services::Authentication::DeviceFingerprint;
    /// Attribute number to the weight that a difference in it adds.
    using AttributeWeights = std::map<std::int32_t, std::int32_t>;

    virtual ~IFingerprintComparingStrategy() = default;

    virtual std::int32_t GetStrategyType() const = 0;
    /// The sum of differences at which two fingerprints stop being similar.
    virtual std::int32_t GetDifferenceThreshold() const = 0;
    virtual const AttributeWeights& GetAttributeWeights() const = 0;
    /// Whether the sum of differences stays below the threshold; `difference`
    /// receives the sum, or 0 when the fingerprints are not similar.
    virtual bool IsSimilar(const DeviceFingerprint& a, const DeviceFingerprint& b,
                           std::int32_t& difference) const = 0;
    virtual bool IsMalformed(const DeviceFingerprint& fingerprint) const = 0;

    // The contributions of the single attributes and the counts they use.
    virtual std::int32_t GetBiosDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const = 0;
    virtual std::int32_t GetBiosUuidDistance(const DeviceFingerprint& a,
                                             const DeviceFingerprint& b) const = 0;
    virtual std::int32_t GetDeviceDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const = 0;
    virtual std::int32_t GetCpuDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const = 0;
    virtual std::int32_t GetDifferentCpuManufacturerOrNameCount(const DeviceFingerprint& a,
                                                                const DeviceFingerprint& b) const = 0;
    virtual std::int32_t GetCpuCountDifference(const DeviceFingerprint& a,
                                               const DeviceFingerprint& b) const = 0;
    virtual std::int32_t GetHddDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const = 0;
    virtual std::int32_t GetHddIntersectionCount(const DeviceFingerprint& a,
                                                 const DeviceFingerprint& b) const = 0;
    virtual std::int32_t GetMacAddressDistance(const DeviceFingerprint& a,
                                               const DeviceFingerprint& b) const = 0;
};

}  // namespace Brix::Authentication::Common
