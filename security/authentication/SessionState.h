#pragma once
// The state texts under which the identity services remember an exchange
// between its two requests.
#include <stdexcept>
#include <string>

#include "infrastructure/utilities/RandomGenerator.h"
#include "security/authentication/interfaces/ISessionCache.h"

namespace Brix::Authentication::Server
{

/// How many random states are tried before a new session is given up.
inline constexpr int kStateDraws = 20;

/// Stores `value` in `cache` under a fresh random state of 16 to 32 printable
/// characters and returns the state. A drawn state that the cache already
/// holds is drawn again; when all draws are taken it throws std::runtime_error
/// with `failure` and stores nothing. The cache's own refusal is the test, so
/// two callers never share a state.
template <class TValue>
std::string AddUnderFreshState(Brix::Common::Library::Random::IRandomGenerator& random,
                               ISessionCache<std::string, TValue>& cache, const TValue& value,
                               const std::string& failure)
{
    for (int draw = 0; draw < kStateDraws; ++draw)
    {
        std::string state = random.GeneratePassword();
        if (cache.Add(state, value))
            return state;
    }
    throw std::runtime_error(failure);
}

}  // namespace Brix::Authentication::Server
