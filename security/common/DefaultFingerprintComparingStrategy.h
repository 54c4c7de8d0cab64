#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "security/common/interfaces/FingerprintComparingStrategy.h"

namespace Brix::Authentication::Common
{

class IBlacklistStorage;

/// Strategy 0: a weighted score over seven hardware attributes with the
/// threshold 100. A differing BIOS serial number or manufacturer alone makes
/// two fingerprints dissimilar; disks and network adapters tolerate a
/// replaced part. Disks weigh more when the BIOS identifiers are on the
/// blacklist and so cannot tell computers apart.
///
/// The weights and the list of compare functions are made at construction and
/// only read afterwards, so that threads may share the strategy. The list
/// calls the virtual distance operations, so a derived strategy changes what
/// it sums.
class CDefaultFingerprintComparingStrategy : public IFingerprintComparingStrategy
{
public:
    explicit CDefaultFingerprintComparingStrategy(std::shared_ptr<IBlacklistStorage> blacklist);

    std::int32_t GetStrategyType() const override;
    std::int32_t GetDifferenceThreshold() const override;
    const AttributeWeights& GetAttributeWeights() const override;
    bool IsSimilar(const DeviceFingerprint& a, const DeviceFingerprint& b,
                   std::int32_t& difference) const override;
    bool IsMalformed(const DeviceFingerprint& fingerprint) const override;

    std::int32_t GetBiosDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const override;
    std::int32_t GetBiosUuidDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const override;
    std::int32_t GetDeviceDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const override;
    std::int32_t GetCpuDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const override;
    std::int32_t GetDifferentCpuManufacturerOrNameCount(const DeviceFingerprint& a,
                                                        const DeviceFingerprint& b) const override;
    std::int32_t GetCpuCountDifference(const DeviceFingerprint& a, const DeviceFingerprint& b) const override;
    std::int32_t GetHddDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const override;
    std::int32_t GetHddIntersectionCount(const DeviceFingerprint& a,
                                         const DeviceFingerprint& b) const override;
    std::int32_t GetMacAddressDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const override;

private:
    using CompareFunction = std::function<std::int32_t(const DeviceFingerprint&, const DeviceFingerprint&)>;

    std::vector<CompareFunction> GetAttributeCompareFunctions() const;
    std::int32_t GetWeight(std::int32_t attribute) const;
    bool HasUsableBiosSerialNumber(const DeviceFingerprint& fingerprint) const;
    bool HasUsableBiosUuid(const DeviceFingerprint& fingerprint) const;

    std::shared_ptr<IBlacklistStorage> m_blacklist;
    AttributeWeights m_weights;
    std::vector<CompareFunction> m_compareFunctions;
};

}  // namespace Brix::Authentication::Common
