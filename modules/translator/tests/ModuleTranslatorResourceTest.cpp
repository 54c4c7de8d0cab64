/*
 * Checks the translator for texts of native modules against a fixed table that acts as the module
 * manager. A call passes an identifier and a locale; the translator turns the locale into a
 * Windows language number, asks the manager for the wide text and returns it as a string, in some
 * cases with its first letter raised. The manager keeps the language number it was asked for, so a
 * test can check the request as well as the result. Services the translator does not offer are
 * expected to throw.
 */
#include "modules/translator/ModuleTranslatorResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{

using Brix::Translator::Server::CModuleTranslatorResource;
using testing::ThrowsMessage;

/// Native module texts from a table, whatever the language; it records the
/// language of the last lookup.
class CTableModuleManager : public Brix::Common::Kernel::IModuleManagerResource
{
public:
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::ModuleManager;
    }
    void ReloadModules() override {}
    std::vector<std::pair<std::uint64_t, std::string>> GetModuleLoadRecords() const override { return {}; }
    void GetModulesInfo(std::vector<std::pair<std::uint64_t, std::string>>&) const override {}
    std::string GetModuleVersionsText() const override { return {}; }
    std::wstring GetLocalizedResource(std::uint32_t resource, std::uint16_t language) const override
    {
        lastLanguage = language;
        return texts.at(resource);
    }
    void GetAllResourceIDs(std::vector<std::uint64_t>& ids) const override { ids.push_back(5); }
    // German, English and Slovak as Windows language identifiers; a locale outside this set is
    // asked for as language 0.
    std::set<std::uint16_t> GetSupportedLangs() const override { return {1031, 1033, 1051}; }
    bool TranslatorQueryChanged(std::uint64_t&) const override { return false; }
    bool TranslatorQuery(std::uint32_t, std::uint64_t&) const override { return false; }

    // 0x16000025 and 0x16000021 carry the same text, so a difference in capitals between them can
    // come only from the identifier.
    std::map<std::uint32_t, std::wstring> texts{
        {0x16000025, L"lower text"}, {0x16000021, L"lower text"}, {0x05020003, L""}, {0x160000B9, L"xyz"}};
    // Mutable because the lookup is const. The start value matches no expected language, not even
    // 0, so a translation without a lookup fails the first check.
    mutable std::uint16_t lastLanguage = 0xFFFF;
};

TEST(ModuleTranslatorResourceTest, LanguagesAndCapitalisation)
{
    const auto manager = std::make_shared<CTableModuleManager>();
    CModuleTranslatorResource translator(manager);
    // A capital depends on identifier and language together: 0x16000025 gets it in English and
    // Slovak but not in German, and 0x16000021 does not get it in English. An empty text stays
    // empty.
    const struct
    {
        std::uint32_t id;
        const char* locale;
        std::uint16_t language;
        std::string text;
    } cases[] = {
        {0x16000025, "en_US", 1033, "Lower text"},
        {0x16000025, "sk_SK", 1051, "Lower text"},
        {0x160000B9, "en_US", 1033, "Xyz"},
        {0x16000021, "en_US", 1033, "lower text"},
        {0x16000025, "de_DE", 1031, "lower text"},
        {0x05020003, "en_US", 1033, ""},
        // Czech is not supported: language 0, no capitalisation.
        {0x16000025, "cs_CZ", 0, "lower text"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.id));
        EXPECT_EQ(translator.Translate(c.id, c.locale), c.text);
        EXPECT_EQ(manager->lastLanguage, c.language);
    }
}

TEST(ModuleTranslatorResourceTest, OnlyModuleTextsAreItsOwn)
{
    const auto manager = std::make_shared<CTableModuleManager>();
    CModuleTranslatorResource translator(manager);
    EXPECT_EQ(translator.GetResourceType(), Brix::Common::Kernel::ResourceType::Translator);
    // 4294967296 is 2^32, the first identifier that no longer fits the 32 bits of a module text.
    // Format gives the same refusal for an identifier in that range and for one beyond it.
    const struct
    {
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {[&] { translator.Translate(4294967296, "en_US"); },
         "ModuleTranslatorResource: Failed to process localization for resource ID: 4294967296 due to "
         "missing "
         "translator resource"},
        {[&] { translator.Format(0x16000025, "en_US", {}); },
         "ModuleTranslatorResource: formatting is not supported for module resources"},
        {[&] { translator.Format(4294967296, "en_US", {1}); },
         "ModuleTranslatorResource: formatting is not supported for module resources"},
        {[&] { translator.CreateStringComparer("en_US"); },
         "CModuleTranslatorResource: String comparer is not available in this module."},
        {[&] { translator.CreateFormatter("en_US"); },
         "CModuleTranslatorResource: Formatter is not available in this module."},
        {[&] { translator.CreateTimeZoneDatabase(); },
         "CModuleTranslatorResource: Time zone database is not available in this module."},
        {[&] { translator.CreateUtf16Buffer(1); },
         "CModuleTranslatorResource: Utf16Buffer is not available in this module."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_THAT(c.call, ThrowsMessage<std::runtime_error>(c.text));
    }
    std::vector<std::uint64_t> ids{1};
    translator.GetAllResourceIDs(ids);
    EXPECT_THAT(ids, testing::ElementsAre(1, 5));
    std::uint64_t id = 3;
    EXPECT_FALSE(translator.RemapResourceID(id));
    EXPECT_FALSE(translator.MapResourceID(7, id));
    EXPECT_EQ(id, 3u);
}

}  // namespace
