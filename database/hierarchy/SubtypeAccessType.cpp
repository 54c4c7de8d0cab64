/*
 * Derives an access type's uuid text from its object type and subtype number.
 */
#include "database/hierarchy/SubtypeAccessType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string GetSubtypeAccessType(std::int32_t objectType, std::int32_t objectSubtype)
{
    // A minus sign would otherwise end up in the text.
    if (objectSubtype < 0)
        return {};
    std::string base;
    switch (objectType)
    {
        case 40:
            base = "00000000-0000-0000-7004-000000001000";
            break;
        case 50:
            base = "00000000-0000-0000-7004-000000002000";
            break;
        case 60:
            base = "00000000-0000-0000-7004-000000003000";
            break;
        default:
            return {};
    }
    const std::string digits = std::to_string(objectSubtype);
    // Subtype 12 of type 50 replaces two characters and ends in "2012"; up to 999 the family's
    // digit survives.
    return base.replace(base.size() - digits.size(), digits.size(), digits);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
