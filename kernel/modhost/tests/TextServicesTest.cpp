/*
 * Checks text conversion, letter case, comparison and library loading through the numbered
 * services. Status 0 does not always mean a result was produced: a missing library or symbol gives
 * 0 with a null pointer, and a short multi-byte buffer gives 0 with a count of 0. Refused
 * arguments mostly show as 7010.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "kernel/modhost/tests/ServiceCall.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

constexpr std::uint32_t kUtf8 = 65001;

TEST(TextServicesTest, MultiByteConversionsAskForTheirSizeWithZero)
{
    const char* text = "gr\xc3\xbc\xc3\x9f";  // "grüß" in UTF-8, 6 bytes
    std::uint64_t count = 0;
    // Length -1 includes the terminator. The size asked for is an upper bound of one unit per
    // byte, 6 + 1 = 7, although the converted text takes only 5 units.
    ASSERT_EQ(Service(600, text, -1, nullptr, 0, kUtf8, &count), 0u);
    EXPECT_EQ(count, 7u);
    char16_t wide[16] = {};
    ASSERT_EQ(Service(600, text, -1, wide, 16, kUtf8, &count), 0u);
    EXPECT_EQ(std::u16string(wide), u"gr\u00fc\u00df");
    // The buffer keeps its earlier text, which the conversion back below relies on.
    ASSERT_EQ(Service(600, text, -1, wide, 3, kUtf8, &count), 0u);
    EXPECT_EQ(count, 0u);  // smaller than the input: nothing converted

    char narrow[16] = {};
    ASSERT_EQ(Service(601, wide, -1, narrow, sizeof(narrow), kUtf8, &count), 0u);
    EXPECT_EQ(std::string(narrow), text);
}

TEST(TextServicesTest, CodePageRowsAndConversions)
{
    std::uint32_t row = 0;
    ASSERT_EQ(Service(608, 1252, &row), 0u);
    std::uint32_t byName = 0;
    ASSERT_EQ(Service(609, "windows-1252", &byName), 0u);
    EXPECT_EQ(byName, row);
    EXPECT_EQ(Service(608, 12345, &row), 7028u);
    EXPECT_EQ(Service(609, "no-such-page", &row), 7028u);
    EXPECT_EQ(Service(608, 1252, nullptr), 7010u);

    // Looked up again because the failed calls above were given the same variable. The conversions
    // take this row, not the page number.
    ASSERT_EQ(Service(608, 1252, &row), 0u);
    char16_t wide[8] = {};
    std::uint64_t count = 0;
    // The count includes the terminator: two characters and the null make 3.
    ASSERT_EQ(Service(610, row, "\xe4x", wide, 8, &count), 0u);
    EXPECT_EQ(std::u16string(wide), u"\u00e4x");
    EXPECT_EQ(count, 3u);
    char bytes[4] = {};
    ASSERT_EQ(Service(611, row, u"\u00e4x", bytes, 4, 0, 0, &count), 0u);
    EXPECT_EQ(std::string(bytes), "\xe4x");
    EXPECT_EQ(Service(611, row, u"\u00e4x", bytes, 2, 0, 0, &count), 7009u);
    EXPECT_EQ(count, 0u);
    // Without the default character an unrepresentable character fails.
    EXPECT_NE(Service(611, row, u"\u4e00", bytes, 4, 0, 0, &count), 0u);
    ASSERT_EQ(Service(611, row, u"\u4e00", bytes, 4, 1, 0, &count), 0u);
    EXPECT_EQ(std::string(bytes), "?");
}

TEST(TextServicesTest, CaseAndComparisons)
{
    std::uint32_t c = 0;
    ASSERT_EQ(Service(602, 'Q', &c), 0u);
    EXPECT_EQ(c, static_cast<std::uint32_t>('q'));
    ASSERT_EQ(Service(603, 0xE4, &c), 0u);
    EXPECT_EQ(c, 0xE4u);  // ASCII letters only
    // Unlike most calls here, this one answers a null output with all bits set.
    EXPECT_EQ(Service(604, 'Q', nullptr), 0xFFFFFFFFu);

    std::int32_t order = 9;
    // Only five characters are compared, so the differing sixth does not matter.
    ASSERT_EQ(Service(606, "HeLLo!", "hello?", 5, 0, &order), 0u);
    EXPECT_EQ(order, 0);
    // Ignoring case, c sorts before D; by plain code units 'a' would come after 'A' and the result
    // would be positive.
    ASSERT_EQ(Service(607, u"abc", u"ABD", 3, &order), 0u);
    EXPECT_LT(order, 0);
}

TEST(TextServicesTest, LibrariesAndSymbols)
{
    const std::u16string name = u"libm.so.6";
    void* library = nullptr;
    ASSERT_EQ(Service(700, name.c_str(), &library), 0u);
    ASSERT_NE(library, nullptr);
    void* symbol = nullptr;
    ASSERT_EQ(Service(702, library, "cos", &symbol), 0u);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(symbol)(0.0), 1.0);
    // The variable still holds the address of cos, so the null must be written by the call.
    ASSERT_EQ(Service(702, library, "no_such_symbol_here", &symbol), 0u);
    EXPECT_EQ(symbol, nullptr);
    EXPECT_EQ(Service(701, library), 0u);

    const std::u16string missing = u"libno-such-library.so";
    ASSERT_EQ(Service(700, missing.c_str(), &library), 0u);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(Service(700, nullptr, &library), 7010u);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
