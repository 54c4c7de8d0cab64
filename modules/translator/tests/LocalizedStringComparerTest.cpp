/*
 * Checks that comparing two texts directly and comparing their binary sort keys give the same
 * order, and that this order follows the locale. A text becomes a sort key either through the
 * comparer's own conversion buffer or through a caller's UTF-16 buffer; both paths are tested,
 * along with the growth of their storage. Keys end with a zero byte, where the key comparison
 * stops, so a key can be passed without its length.
 */
#include "modules/translator/LocalizedStringComparer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "modules/translator/IcuText.h"
#include "modules/translator/Utf16Buffer.h"

namespace
{

using Brix::Translator::Server::CLocalizedStringComparer;
using Brix::Translator::Server::CUtf16Buffer;
using Brix::Translator::Server::RootRuleLanguages;

// The first call tries 256 bytes; if the returned length is larger, the key is made again at
// exactly that size. A shorter key is returned with unused zero bytes after it, which the key
// comparison does not reach.
std::vector<std::uint8_t> SortKey(CLocalizedStringComparer& comparer, const std::string& text)
{
    std::vector<std::uint8_t> key(256);
    const auto length = comparer.GetSortKey(text, key.data(), static_cast<std::int32_t>(key.size()));
    if (length > static_cast<std::int32_t>(key.size()))
    {
        key.resize(static_cast<std::size_t>(length));
        comparer.GetSortKey(text, key.data(), length);
    }
    return key;
}

TEST(LocalizedStringComparerTest, ComparesAsTheLocaleSorts)
{
    const struct
    {
        const char* locale;
        std::string first;
        std::string second;
        std::int32_t result;
    } cases[] = {
        {"en_US", "apple", "Banana", -1},
        {"en_US", "same", "same", 0},
        // Tertiary strength: case decides only between otherwise equal texts.
        {"en_US", "a", "A", -1},
        {"de_DE", "ä", "z", -1},
        {"sv_SE", "ä", "z", 1},
        {"pt_BR", "ação", "acao", 1},
        {"ar_EG", "ب", "ا", 1},
        // Invalid UTF-8 is collated as U+FFFD.
        {"en_US", "a\xff", "a\xEF\xBF\xBD", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.locale) + " " + c.first + " " + c.second);
        CLocalizedStringComparer comparer(c.locale, RootRuleLanguages());
        EXPECT_EQ(comparer.Compare(c.first, c.second), c.result);
        EXPECT_EQ(comparer.GetLastWarning(), "");
        const auto first = SortKey(comparer, c.first);
        const auto second = SortKey(comparer, c.second);
        EXPECT_EQ(comparer.CompareSortKeys(first.data(), second.data()), c.result);
    }
}

TEST(LocalizedStringComparerTest, NumericCollationComparesDigitRunsByValue)
{
    CLocalizedStringComparer comparer("en_US", RootRuleLanguages());
    // Read as characters, '1' sorts before '9', so file10 comes first; read as numbers, 10 is
    // greater than 9.
    EXPECT_EQ(comparer.Compare("file10", "file9"), -1);
    comparer.SetNumericCollation(true);
    EXPECT_EQ(comparer.Compare("file10", "file9"), 1);
    comparer.SetNumericCollation(false);
    EXPECT_EQ(comparer.Compare("file10", "file9"), -1);
}

TEST(LocalizedStringComparerTest, LocaleWithoutDataKeepsItsWarningUntilACleanComparison)
{
    CLocalizedStringComparer comparer("xx_YY", RootRuleLanguages());
    const std::string warning =
        "Collator created with warning U_USING_DEFAULT_WARNING, RequestedLanguage=xx, UsedLanguage=.";
    EXPECT_EQ(comparer.GetLastWarning(), warning);
    EXPECT_EQ(comparer.GetLastWarning(), warning);
    EXPECT_EQ(comparer.Compare("a", "b"), -1);
    // Reading the warning twice leaves it in place; the comparison then replaces it with ICU's
    // name for no error, not with an empty text.
    EXPECT_EQ(comparer.GetLastWarning(), "U_ZERO_ERROR");
}

TEST(LocalizedStringComparerTest, SortKeysOfLongTextsGrowTheConversionBufferOnce)
{
    CLocalizedStringComparer comparer("en_US", RootRuleLanguages());
    EXPECT_EQ(comparer.GetConversionBufferSize(), 1024u);
    const std::string longText(2000, 'a');
    std::vector<std::uint8_t> key(4096);
    const auto length = comparer.GetSortKey(longText, key.data(), static_cast<std::int32_t>(key.size()));
    EXPECT_GT(length, 2000);
    EXPECT_LE(length, 4096);
    // 2000 ASCII letters need 2000 UTF-16 units, more than the initial 1024.
    EXPECT_EQ(comparer.GetConversionBufferSize(), 2000u);
    // A shorter text reuses the grown buffer, and its key is its own.
    const auto shortKey = SortKey(comparer, "b");
    EXPECT_EQ(comparer.GetConversionBufferSize(), 2000u);
    EXPECT_EQ(comparer.CompareSortKeys(key.data(), shortKey.data()), -1);

    // A buffer too small for the key gets the full length back.
    std::uint8_t tiny[2] = {};
    EXPECT_GT(comparer.GetSortKey("a longer text", tiny, 2), 2);
}

TEST(LocalizedStringComparerTest, Utf16BufferGivesTheSameSortKeyAndOnlyGrows)
{
    CUtf16Buffer buffer(0);
    EXPECT_TRUE(buffer.GetData().empty());
    EXPECT_EQ(buffer.GetLength(), 0);
    buffer.Assign("Grüße 😀");
    // Five letters, a space and a surrogate pair for the emoji make 8 units, although the text has
    // 7 characters.
    EXPECT_EQ(buffer.GetLength(), 8);
    EXPECT_EQ(buffer.GetData().size(), 8u);
    buffer.Assign("ab");
    EXPECT_EQ(buffer.GetLength(), 2);
    // The storage keeps its 8 units, so the valid text ends at GetLength and not at the end of the
    // storage.
    EXPECT_EQ(buffer.GetData().size(), 8u);

    CLocalizedStringComparer comparer("de_DE", RootRuleLanguages());
    std::vector<std::uint8_t> direct(64);
    std::vector<std::uint8_t> viaBuffer(64);
    const auto length = comparer.GetSortKey("ab", direct.data(), 64);
    EXPECT_EQ(comparer.GetSortKeyUtf16(viaBuffer.data(), 64, buffer), length);
    // Both arrays start as zeros and are compared over all 64 bytes, so bytes after the key count
    // too.
    EXPECT_EQ(direct, viaBuffer);
}

TEST(LocalizedStringComparerTest, SortKeyPrefixSortsFirst)
{
    CLocalizedStringComparer comparer("en_US", RootRuleLanguages());
    const std::uint8_t shorter[] = {0x10, 0x20, 0};
    const std::uint8_t longer[] = {0x10, 0x20, 0x30, 0};
    // 0xF0 against 0x20 shows that bytes are compared unsigned; as a signed value 0xF0 would be
    // negative and sort first.
    const std::uint8_t high[] = {0x10, 0xF0, 0};
    EXPECT_EQ(comparer.CompareSortKeys(shorter, longer), -1);
    EXPECT_EQ(comparer.CompareSortKeys(longer, shorter), 1);
    EXPECT_EQ(comparer.CompareSortKeys(high, longer), 1);
    EXPECT_EQ(comparer.CompareSortKeys(shorter, shorter), 0);
}

}  // namespace
