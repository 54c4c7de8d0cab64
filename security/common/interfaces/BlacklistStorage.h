#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Brix::Authentication::Common
{

/// The kinds of hardware identifier that the blacklist holds values for.
enum class BlacklistType : std::int32_t
{
    BiosSerialNumber = 0,
    BiosUuid = 1,
    HddSerialNumber = 2,
    MacAddress = 3,
};

/// Hardware identifiers that cannot tell computers apart (empty values and
/// values that many machines share), by kind. Entries are the SHA-1 digests
/// in which agents report identifiers; tests compare bytes and length exactly.
class IBlacklistStorage
{
public:
    virtual ~IBlacklistStorage() = default;

    /// The entries of the kind, ordered byte-wise; a kind without entries has
    /// an empty list. The reference stays valid as long as the object lives.
    virtual const std::set<std::string>& GetBlacklist(BlacklistType type) = 0;
    /// How many of the values are entries of the kind's list (each value
    /// counted on its own, duplicates included).
    virtual std::int32_t CountBlacklisted(const std::vector<std::string>& values, BlacklistType type) = 0;
    /// How many of the values are not entries of the kind's list.
    virtual std::int32_t CountNotBlacklisted(const std::vector<std::string>& values, BlacklistType type) = 0;
};

}  // namespace Brix::Authentication::Common
