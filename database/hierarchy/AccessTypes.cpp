#include "database/hierarchy/AccessTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// Object kinds whose access type is fixed by their subtype, ahead of the
/// catalogue: a user's own account, the built-in administrators group, and
/// the server's internal tasks and triggers.
struct CFixedAccessType
{
    std::int32_t objectType;
    std::int32_t objectSubtype;
    const char* accessType;
};

constexpr CFixedAccessType kFixedAccessTypes[] = {
    {20, 0, "00000000-0000-0000-7004-000000000002"},
    {21, 1, "00000000-0000-0000-7004-000000000003"},
    {40, 7, "00000000-0000-0000-7004-000000000037"},
    {60, 7, "00000000-0000-0000-7004-000000000037"},
};

/// The families paired by their last three digits: 1xxx with 3xxx, and 2xxx
/// with itself.
constexpr const char* kFamily1000 = "00000000-0000-0000-7004-000000001000";
constexpr const char* kFamily2000 = "00000000-0000-0000-7004-000000002000";
constexpr const char* kFamily3000 = "00000000-0000-0000-7004-000000003000";
constexpr std::size_t kMemberDigits = 3;

/// The text without its last three characters (whole when shorter).
std::string WithoutMemberDigits(const std::string& text)
{
    return text.size() < kMemberDigits ? text : text.substr(0, text.size() - kMemberDigits);
}

}  // namespace

std::vector<std::string> GetAccessTypesForObject(const CStaticObjectTypeIdentifierTable& catalogue,
                                                 std::int32_t objectType, std::int32_t objectSubtype)
{
    for (const auto& fixed : kFixedAccessTypes)
        if (fixed.objectType == objectType && fixed.objectSubtype == objectSubtype)
            return {fixed.accessType};
    return catalogue.GetIdentifiers(
        static_cast<CStaticObjectTypeIdentifierTable::StaticObjectType>(objectType));
}

std::string GetCounterpartAccessType(const std::string& accessType)
{
    const std::string family = WithoutMemberDigits(accessType) + "000";
    std::string counterpart;
    if (family == kFamily1000)
        counterpart = kFamily3000;
    else if (family == kFamily3000)
        counterpart = kFamily1000;
    else if (family == kFamily2000)
        counterpart = kFamily2000;
    else
        return {};
    return WithoutMemberDigits(counterpart) + accessType.substr(accessType.size() - kMemberDigits);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
