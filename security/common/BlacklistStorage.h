#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "security/common/interfaces/BlacklistStorage.h"

namespace Brix::Authentication::Common
{

/// The built-in hardware-identifier blacklist. The lists are filled once, at
/// construction, and never change; a kind outside the table gets an empty
/// list of its own on first use. Threads may share the object.
class CBlacklistStorage : public IBlacklistStorage
{
public:
    CBlacklistStorage();

    const std::set<std::string>& GetBlacklist(BlacklistType type) override;
    std::int32_t CountBlacklisted(const std::vector<std::string>& values, BlacklistType type) override;
    std::int32_t CountNotBlacklisted(const std::vector<std::string>& values, BlacklistType type) override;

private:
    // Guards the map while a kind without a list is added; the lists
    // themselves never change once made.
    std::shared_mutex m_mutex;
    std::map<BlacklistType, std::set<std::string>> m_blacklists;
};

}  // namespace Brix::Authentication::Common
