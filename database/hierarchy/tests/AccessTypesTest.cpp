#include <gtest/gtest.h>

#include "database/hierarchy/AccessTypes.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

std::string T(const char* number)
{
    return std::string("00000000-0000-0000-7004-") + number;
}

TEST(AccessTypesTest, AccessTypesOfAnObjectPreferTheFixedSubtypeAnswers)
{
    const CStaticObjectTypeIdentifierTable catalogue;
    struct Case
    {
        std::int32_t type;
        std::int32_t subtype;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {20, 0, {T("000000000002")}},  // a user's own account
        {20, 1, {T("000000000003")}},  // any other subtype: the catalogue's
        {21, 1, {T("000000000003")}},
        {21, 0, {T("000000000002")}},
        {40, 7, {T("000000000037")}},
        {40, 0, {T("000000000017")}},
        {60, 7, {T("000000000037")}},
        {60, 8, {T("000000000041")}},
        {22, 0, {T("000000000003"), T("000000000002")}},  // several, in catalogue order
        {80, 5, {T("000000000022")}},
        {10, 7, {T("000000000000")}},  // the subtype plays no part in the catalogue
        {54, 0, {}},                   // a type the catalogue does not know
        {999, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAccessTypesForObject(catalogue, c.type, c.subtype), c.expected)
            << "type " << c.type << " subtype " << c.subtype;
}

TEST(AccessTypesTest, CounterpartsPairTheOneAndThreeThousandFamiliesAndKeepTheTwoThousands)
{
    const std::pair<std::string, std::string> cases[] = {
        {T("000000001000"), T("000000003000")},
        {T("000000003000"), T("000000001000")},
        {T("000000002000"), T("000000002000")},
        {T("000000001007"), T("000000003007")},
        {T("000000003123"), T("000000001123")},
        {T("000000002005"), T("000000002005")},
        {T("000000001abc"), T("000000003abc")},  // the last three characters are kept as they are
        {T("000000000017"), ""},
        {T("000000004000"), ""},
        {"00000000-0000-0000-7005-000000001000", ""},
        {T("000000001000") + "0", ""},  // one character too long is another family
        {"", ""},
        {"10", ""},
    };
    for (const auto& [accessType, counterpart] : cases)
        EXPECT_EQ(GetCounterpartAccessType(accessType), counterpart) << accessType;
}

}  // namespace
