#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "security/common/interfaces/FingerprintComparer.h"

namespace Brix::Authentication::Common
{

class IBlacklistStorage;
class IFingerprintComparingStrategy;

/// The fingerprint comparer of the authentication side: hands each
/// comparison to the strategy of the asked number. Strategy 0, the default
/// strategy over the given blacklist, is made at construction, so that
/// threads sharing the comparer only ever read its table.
class CFingerprintComparer : public IFingerprintComparer
{
public:
    explicit CFingerprintComparer(std::shared_ptr<IBlacklistStorage> blacklist);

    bool IsSimilar(const DeviceFingerprint& fingerprint, const DeviceFingerprint& other,
                   std::int32_t& difference, std::int32_t strategyType) override;
    bool IsMalformed(const DeviceFingerprint& fingerprint, std::int32_t strategyType) override;

private:
    const IFingerprintComparingStrategy& GetStrategy(std::int32_t strategyType) const;

    std::shared_ptr<IBlacklistStorage> m_blacklist;
    std::map<std::int32_t, std::shared_ptr<IFingerprintComparingStrategy>> m_strategies;
};

}  // namespace Brix::Authentication::Common
