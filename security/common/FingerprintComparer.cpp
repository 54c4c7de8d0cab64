/*
 * Routes each request to the strategy registered under the given number. Both public methods go
 * through GetStrategy, which throws before any comparison starts, so an unknown number leaves the
 * caller's difference untouched.
 */
#include "security/common/FingerprintComparer.h"

#include <stdexcept>
#include <utility>

#include "security/common/DefaultFingerprintComparingStrategy.h"

namespace Brix::Authentication::Common
{

CFingerprintComparer::CFingerprintComparer(std::shared_ptr<IBlacklistStorage> blacklist)
    : m_blacklist(std::move(blacklist))
{
    auto strategy = std::make_shared<CDefaultFingerprintComparingStrategy>(m_blacklist);
    // std::move is only a cast here: the pointer is moved inside emplace, after GetStrategyType
    // has run, whichever argument is evaluated first.
    m_strategies.emplace(strategy->GetStrategyType(), std::move(strategy));
}

bool CFingerprintComparer::IsSimilar(const DeviceFingerprint& fingerprint, const DeviceFingerprint& other,
                                     std::int32_t& difference, std::int32_t strategyType)
{
    return GetStrategy(strategyType).IsSimilar(fingerprint, other, difference);
}

bool CFingerprintComparer::IsMalformed(const DeviceFingerprint& fingerprint, std::int32_t strategyType)
{
    return GetStrategy(strategyType).IsMalformed(fingerprint);
}

const IFingerprintComparingStrategy& CFingerprintComparer::GetStrategy(std::int32_t strategyType) const
{
    const auto found = m_strategies.find(strategyType);
    // An entry holding a null pointer is treated like a missing one.
    if (found == m_strategies.end() || !found->second)
        throw std::runtime_error("comparing strategy not supported");
    return *found->second;
}

}  // namespace Brix::Authentication::Common
