/*
 * Copies the built-in lists into one set per kind at construction and answers lookups and counts
 * from them. Both counts go through GetBlacklist, so they too can add an empty list for a kind
 * without one.
 */
#include "security/common/BlacklistStorage.h"

#include <algorithm>
#include <mutex>

#include "security/common/BuiltInBlacklists.h"

namespace Brix::Authentication::Common
{

namespace
{

std::int32_t CountListed(const std::set<std::string>& list, const std::vector<std::string>& values)
{
    return static_cast<std::int32_t>(std::count_if(
        values.begin(), values.end(), [&list](const std::string& value) { return list.contains(value); }));
}

}  // namespace

CBlacklistStorage::CBlacklistStorage()
{
    for (const auto& builtIn : GetBuiltInBlacklists())
    {
        auto& list = m_blacklists[builtIn.type];
        for (const auto entry : builtIn.entries)
            list.emplace(entry);
    }
}

const std::set<std::string>& CBlacklistStorage::GetBlacklist(BlacklistType type)
{
    {
        std::shared_lock lock(m_mutex);
        const auto found = m_blacklists.find(type);
        if (found != m_blacklists.end())
            return found->second;
    }
    // The shared lock is released by now, as it cannot be upgraded. The [] searches again, so two
    // threads that both missed get one list; map nodes do not move, so references handed out stay
    // valid.
    std::unique_lock lock(m_mutex);
    return m_blacklists[type];
}

std::int32_t CBlacklistStorage::CountBlacklisted(const std::vector<std::string>& values, BlacklistType type)
{
    return CountListed(GetBlacklist(type), values);
}

std::int32_t CBlacklistStorage::CountNotBlacklisted(const std::vector<std::string>& values,
                                                    BlacklistType type)
{
    // Repeated values count each time: of four values with one listed value twice, 4 - 2 = 2
    // remain.
    return static_cast<std::int32_t>(values.size()) - CountListed(GetBlacklist(type), values);
}

}  // namespace Brix::Authentication::Common
