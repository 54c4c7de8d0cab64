/*
 * Checks conversions that need no database: audit details, product names, uuid text and text
 * scrambling. Each test compares literal input with literal output; scrambling alone needs a key
 * table, which has to be installed first.
 */
#include <gmock/gmock.h>

#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

// The small conversions the operations share.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

// Texts are escaped so that a reader splits the detail back at the ";" that
// the writer put; backslashes are doubled first.
TEST(SecurityMapperHelpersTest, AuditDetailsEscapeTheirTexts)
{
    // "#" introduces a symbol argument, so it is escaped within texts like ";". The text \; first
    // becomes \\; and then \\\;, whereas the other order would double the backslash just added. An
    // empty text still writes its separator, which tells it from having no argument.
    const struct
    {
        std::vector<AuditArgument> arguments;
        const char* detail;
    } cases[] = {
        {{}, "ICU(42)"},
        {{AuditSymbol{2460}, std::string("plain")}, "ICU(42;#2460;plain)"},
        {{std::string("a;b#c\\d")}, "ICU(42;a\\;b\\#c\\\\d)"},
        {{std::string("\\;")}, "ICU(42;\\\\\\;)"},
        {{std::string()}, "ICU(42;)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatAuditDetail(42, c.arguments), c.detail);
}

TEST(SecurityMapperHelpersTest, ProductNamesOfPeerCertificates)
{
    const std::pair<int, const char*> names[] = {{1, "Agent"},
                                                 {2, "Proxy"},
                                                 {3, "Server"},
                                                 {4, "Console"},
                                                 {6, "Virtual Agent Host"},
                                                 {7, "Varn Cathor Server"},
                                                 {8, "Varn Cathor Console"},
                                                 {9, "Varn Wendlow"}};
    for (const auto& [product, name] : names)
        EXPECT_EQ(ConvertProductToDatabaseProduct(product), name);
    // 5 is a gap inside the known range, so a check of the bounds alone would not do.
    for (const int product : {0, 5, 10, -1})
        EXPECT_THAT(
            [&] { ConvertProductToDatabaseProduct(product); },
            testing::ThrowsMessage<std::runtime_error>("ConvertProductToDatabaseProduct: Unknown product"))
            << product;
}

TEST(SecurityMapperHelpersTest, UuidBytesInStoredOrderAndScramblingIsItsOwnInverse)
{
    const std::array<std::uint8_t, 16> bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                             0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    // The bytes are written first to last, with no swapping in the leading groups, and an array
    // and a string give the same text.
    EXPECT_EQ(UuidBytesToText(bytes), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(UuidBytesToText(std::string(bytes.begin(), bytes.end())),
              "00112233-4455-6677-8899-aabbccddeeff");

    // Has to precede the ScrambleText calls, which work with this table.
    InstallProjectScrambleKeyTable();
    const std::string secret = "service secret";
    const std::string scrambled = ScrambleText(secret);
    // The length stays the same, and a second pass restores the text, so one function serves both
    // directions.
    EXPECT_EQ(scrambled.size(), secret.size());
    EXPECT_NE(scrambled, secret);
    EXPECT_EQ(ScrambleText(scrambled), secret);
    EXPECT_EQ(ScrambleText(""), "");
}

}  // namespace
}  // namespace Brix::Testing
