/*
 * Derives the identifier text from its two inputs alone, without a lookup, so equal inputs give
 * equal text; input it can't map yields an empty string, not an exception.
 */
#include "groups/static/BuiltInPermission.h"

namespace Brix::StaticGroups::Server
{

std::string MakeBuiltInPermissionUuid(std::uint32_t kind, std::int32_t number)
{
    if (number < 0)
    {
        return std::string();
    }
    std::string uuid;
    switch (kind)
    {
        case 40:
            uuid = "00000000-0000-0000-7004-000000001000";
            break;
        case 50:
            uuid = "00000000-0000-0000-7004-000000002000";
            break;
        case 60:
            uuid = "00000000-0000-0000-7004-000000003000";
            break;
        default:
            return std::string();
    }
    // Ten digits at most, always within the last group of twelve.
    const std::string digits = std::to_string(number);
    // Kind 50 with number 123 overwrites the last three characters, giving an ending of
    // 000000002123.
    uuid.replace(uuid.size() - digits.size(), digits.size(), digits);
    return uuid;
}

}  // namespace Brix::StaticGroups::Server
