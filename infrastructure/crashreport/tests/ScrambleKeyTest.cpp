/*
 * Checks that the crash report key is taken from the installed scramble key table, and installs
 * that table before the tests of this program run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "infrastructure/crashreport/CrashReportSettings.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

namespace Products::Common::Brix::CrashReport
{
namespace
{

/// Every test of the crash reports scrambles with the project's table, as
/// an installation that names it does.
class CProjectScrambleKeyEnvironment : public testing::Environment
{
public:
    void SetUp() override { ::Brix::Testing::InstallProjectScrambleKeyTable(); }
};

// Registered during static initialisation, so it is in place before the tests start. GoogleTest
// owns and deletes the object.
const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new CProjectScrambleKeyEnvironment);

TEST(CrashScrambleKeyTest, KeyComesFromTheInstalledTable)
{
    // Held here so the table can be put back after it is cleared.
    const auto table = ::Brix::Pki::GetScrambleKeyTable();
    ASSERT_TRUE(table);
    const CrashScrambleKey key = DefaultCrashScrambleKey();
    EXPECT_EQ(key.table[0], table->KeyAt(0));
    EXPECT_EQ(key.table[205], table->KeyAt(205));
    EXPECT_EQ(key.k1, table->KeyAt(206));
    EXPECT_EQ(key.k2, table->KeyAt(207));

    ::Brix::Pki::SetScrambleKeyTable(nullptr);
    // EXPECT rather than ASSERT, so a failure still reaches the line that restores the table for
    // later tests.
    EXPECT_THAT([] { DefaultCrashScrambleKey(); },
                testing::ThrowsMessage<std::runtime_error>("The scramble key table is not configured."));
    ::Brix::Pki::SetScrambleKeyTable(table);
}

}  // namespace
}  // namespace Products::Common::Brix::CrashReport
