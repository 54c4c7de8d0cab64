/*
 * Tests the lookups of the shared locale registry: its sorted locale names and the conversions
 * between a language, its bit position and its mask. The two conversions are inverse to each
 * other, with position n belonging to mask 1 shifted left by n. Unknown languages and positions
 * must throw with the given value in the message.
 */
#include "infrastructure/utilities/LocaleRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace Brix::Common::Library;
using testing::ThrowsMessage;

TEST(LocaleRegistryTest, LocaleNamesInByteOrder)
{
    const auto names = GetLocaleNames(GetLocaleRegistry());
    ASSERT_EQ(names.size(), 43u);
    EXPECT_EQ(names.front(), "ar_EG");
    EXPECT_EQ(names.back(), "zh_TW");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // In byte order "sr_L" comes before "sr_R", as L is 0x4C and R is 0x52.
    const auto latn = std::find(names.begin(), names.end(), "sr_Latn_CS");
    const auto rs = std::find(names.begin(), names.end(), "sr_RS");
    ASSERT_NE(latn, names.end());
    EXPECT_LT(latn, rs);
    // A locale number is not unique: three entries share 2074.
    EXPECT_EQ(GetLocaleRegistry().GetLocaleNumbers().count(2074), 3u);
}

TEST(LocaleRegistryTest, LangbitMasks)
{
    // Letter case and the choice of hyphen or underscore do not matter. 65536 is bit 16 and
    // 8388608 is bit 23, the positions checked in the next test.
    const struct
    {
        std::string language;
        uint32_t mask;
    } cases[] = {{"en-US", 65536}, {"en_US", 65536}, {"EN_us", 65536}, {"zh-TW", 1}, {"en_JM", 8388608}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(GetLangbitByLanguage(GetLocaleRegistry(), c.language), c.mask);
    }
    for (const std::string language : {"sr_Latn_RS", "bg_BG", "da-DK", ""})
        EXPECT_THAT([&] { GetLangbitByLanguage(GetLocaleRegistry(), language); },
                    ThrowsMessage<std::runtime_error>(
                        "GetLangbitByLanguage: Cannot get langbits position for language " + language));
}

TEST(LocaleRegistryTest, LanguagesByPosition)
{
    const auto& registry = GetLocaleRegistry();
    ASSERT_EQ(GetLangbitsLanguageCount(registry), 24u);
    EXPECT_EQ(GetLanguageByLangbitsPosition(registry, 0), "zh_tw");
    EXPECT_EQ(GetLanguageByLangbitsPosition(registry, 16), "en_us");
    EXPECT_EQ(GetLanguageByLangbitsPosition(registry, 23), "en_jm");
    // Goes there and back for each position: 16 gives "en_us", which gives 65536 again.
    for (uint32_t position = 0; position < 24; ++position)
        EXPECT_EQ(GetLangbitByLanguage(registry, GetLanguageByLangbitsPosition(registry, position)),
                  1u << position);
    // Positions count from 0, so 24 is the first one past the end.
    EXPECT_THAT([&] { GetLanguageByLangbitsPosition(registry, 24); },
                ThrowsMessage<std::runtime_error>(
                    "GetLanguageByLangbitsPosition: Cannot get language for langbits position 24"));
}
