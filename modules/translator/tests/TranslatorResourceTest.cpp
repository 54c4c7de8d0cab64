/*
 * Runs the translator on an ICU language package installed in a temporary directory. An identifier
 * above 4294967295 is looked up in the package by locale; a smaller one is passed along a chain to
 * the translator for native modules, here backed by an in-process substitute. Further tests
 * compare the full identifier list and the texts with the data files, check the ICU objects the
 * translator creates, and register the translator through its module. ICU's data directory is a
 * setting of the whole process, so the tests share one installation made before the first of them
 * runs.
 */
#include "modules/translator/TranslatorResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/LocalizedFormatter.h"
#include "kernel/interfaces/LocalizedStringComparer.h"
#include "kernel/interfaces/TimeZoneDatabase.h"
#include "kernel/interfaces/Utf16Buffer.h"
#include "kernel/modhost/ModuleManager.h"
#include "kernel/modhost/ModuleManagerResource.h"
#include "kernel/modhost/standin/StandInTranslator.h"
#include "kernel/testing/LanguagePackage.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestResources.h"
#include "kernel/testing/TranslatorDouble.h"
#include "modules/translator/ModuleTranslatorResource.h"
#include "modules/translator/TranslatorModule.h"

namespace
{

using Brix::Common::Kernel::ITranslator;
using Brix::Common::Kernel::ResourceType;
using Brix::Common::Library::Service::CResourceCollection;
using Brix::Translator::Server::CModuleTranslatorResource;
using Brix::Translator::Server::CTranslatorResource;
using testing::ThrowsMessage;

namespace ModuleHost = Brix::Kernel::ModuleHost;

// The high half is above 0, which makes this identifier and the next larger than 4294967295 and so
// texts of the package.
constexpr std::uint64_t kSourceComputerLabel = 0x0710000000000337;
constexpr std::uint64_t kItemsProcessed = 0x0000000100000001;

/// The identifiers and texts of a data file of two columns with a heading
/// line, in its order.
std::vector<std::pair<std::uint64_t, std::string>> ReadTexts(const char* path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    std::vector<std::pair<std::uint64_t, std::string>> texts;
    while (std::getline(file, line))
    {
        const auto tab = line.find('\t');
        // Splits at the first tab, so the text may contain more tabs. stoull reads base 16 with or
        // without 0x and throws on a line that does not start with a number, such as a blank one.
        texts.emplace_back(std::stoull(line.substr(0, tab), nullptr, 16), line.substr(tab + 1));
    }
    return texts;
}

/// The module manager resource over the in-process stand-in of the
/// translator native module.
std::shared_ptr<Brix::Kernel::Common::CModuleManagerResource> StandInModuleManager()
{
    auto manager = std::make_shared<ModuleHost::CModuleManager>();
    manager->SetModule(ModuleHost::kModuleTranslator,
                       ModuleHost::MakeModuleHandle(&ModuleHost::StandIn::TranslatorEntry));
    return std::make_shared<Brix::Kernel::Common::CModuleManagerResource>(manager);
}

// Answers with fixed values that the other translators do not give: an identifier list ending in
// 42 proves that this one was reached last.
class CFixedIdsTranslator : public Brix::Testing::CTranslatorDouble
{
public:
    std::string Translate(std::uint64_t, const std::string&) override { return "chained"; }
    std::string Format(std::uint64_t, const std::string&, const std::vector<FormatParameter>&) override
    {
        return "chained";
    }
    void GetAllResourceIDs(std::vector<std::uint64_t>& ids) override { ids.push_back(42); }
};

/// An installation whose program-data directory holds the build's language
/// package. ICU's data settings are the process's, so every test of the
/// program shares the one installation.
class TranslatorResourceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The process identifier keeps test programs running at the same time apart.
        root = std::filesystem::temp_directory_path() / ("brix-translator-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        Brix::Testing::InstallLanguagePackage(root.string() + "/data/");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(root); }

    void SetUp() override
    {
        collection->AddResource(
            std::make_shared<Brix::Testing::CTestInstallConfiguration>(root.string() + "/"), false);
    }

    static std::filesystem::path root;
    // New for each test, as GoogleTest builds a fixture object per test, while the installed
    // package is shared.
    std::shared_ptr<CResourceCollection> collection = std::make_shared<CResourceCollection>();
};

std::filesystem::path TranslatorResourceTest::root;

TEST_F(TranslatorResourceTest, ServerTextsOfEveryLocaleAreTheEnglishTexts)
{
    CTranslatorResource translator(*collection);
    // en-US with a hyphen and the unknown xx_YY reach the same text as en_US. 0x0000000100000000
    // is 4294967296, the smallest value that is not passed on to the chain; it has no text, and
    // the result names it with 16 lower-case digits.
    const struct
    {
        std::uint64_t id;
        std::string locale;
        std::string text;
    } cases[] = {
        {kSourceComputerLabel, "en_US", "Source computer"},
        {kSourceComputerLabel, "de_DE", "Source computer"},
        {kSourceComputerLabel, "en-US", "Source computer"},
        {kSourceComputerLabel, "xx_YY", "Source computer"},
        {0x071000000000045F, "pt_BR", "Success"},
        // The first identifier of the package and one it lacks.
        {0x0000000100000000, "en_US", "<resource-not-found-0x0000000100000000>"},
        {0x07100000FFFFFFFF, "en_US", "<resource-not-found-0x07100000ffffffff>"},
        // Braces stay as they are without arguments.
        {kItemsProcessed, "en_US", "{0} of {1} items processed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.locale + " " + std::to_string(c.id));
        EXPECT_EQ(translator.Translate(c.id, c.locale), c.text);
        EXPECT_EQ(translator.Format(c.id, c.locale, {}), c.text);
    }
}

TEST_F(TranslatorResourceTest, FormatPutsArgumentsInByPositionInTheLocalesNumberFormat)
{
    CTranslatorResource translator(*collection);
    const struct
    {
        std::string locale;
        // Numbers are grouped in the style of the locale while strings go in unchanged, so 1234567
        // becomes 1,234,567 in English and 1.234.567 in German. The position in the list picks the
        // placeholder: the first argument goes to {0}.
        std::vector<ITranslator::FormatParameter> arguments;
        std::string text;
    } cases[] = {
        {"en_US", {std::string("Scans"), 1234567}, "Scans of 1,234,567 items processed"},
        {"de_DE", {std::string("Scans"), 1234567}, "Scans of 1.234.567 items processed"},
        {"en_US", {-5, std::string("x")}, "-5 of x items processed"},
        // Missing arguments stay as their placeholders.
        {"en_US", {std::string("Ünïcode")}, "Ünïcode of {1} items processed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(translator.Format(kItemsProcessed, c.locale, c.arguments), c.text);
    }
}

TEST_F(TranslatorResourceTest, ModuleIdentifiersNeedTheNextTranslator)
{
    CTranslatorResource translator(*collection);
    // 4294967295 is 2^32 - 1, the last identifier that belongs to the chain. With no next
    // translator set the call throws instead of returning a not-found text.
    EXPECT_THAT(
        [&] { translator.Translate(4294967295, "en_US"); },
        ThrowsMessage<std::runtime_error>("TranslatorResource: Failed to process localization for resource "
                                          "ID: 4294967295 due to missing translator resource"));
    EXPECT_THAT([&] { translator.Format(1, "en_US", {1}); },
                ThrowsMessage<std::runtime_error>(
                    "TranslatorResource: Failed to process formatting for resource ID: 1"));
    std::uint64_t id = 1;
    EXPECT_FALSE(translator.RemapResourceID(id));
    EXPECT_FALSE(translator.MapResourceID(7, id));
    EXPECT_EQ(id, 1u);
}

TEST_F(TranslatorResourceTest, ModuleIdentifiersGoToTheNativeModulesTranslator)
{
    CTranslatorResource translator(*collection);
    translator.SetNextTranslator(std::make_shared<CModuleTranslatorResource>(StandInModuleManager()));
    EXPECT_EQ(translator.Translate(1, "en_US"), "Server started");
    EXPECT_EQ(translator.Translate(1, "de_DE"), "Server gestartet");
    // A language the native module lacks is asked as language 0.
    EXPECT_EQ(translator.Translate(1, "fr_FR"), "<not-supported-locale-0x0>");
    // An empty text is a valid answer and is returned as it is, not as a not-found text.
    EXPECT_EQ(translator.Translate(4294967295, "en_US"), "");
    // Format of a module text is its plain text.
    EXPECT_EQ(translator.Format(1, "en_US", {std::string("ignored")}), "Server started");
    EXPECT_EQ(translator.Translate(kSourceComputerLabel, "en_US"), "Source computer");
}

TEST_F(TranslatorResourceTest, AllIdentifiersAreTheDataFilesInOrderWithTheirTextsAndThenTheChains)
{
    CTranslatorResource translator(*collection);
    translator.SetNextTranslator(std::make_shared<CModuleTranslatorResource>(StandInModuleManager()));
    // A second translator is chained behind the first.
    translator.SetNextTranslator(std::make_shared<CFixedIdsTranslator>());

    std::vector<std::uint64_t> ids{7, 8};
    translator.GetAllResourceIDs(ids);
    const auto texts = ReadTexts(BRIX_SERVER_TEXTS_FILE);
    ASSERT_EQ(texts.size(), 2697u);
    // 2 entries from before the call, 2697 of the package, 3 of the native module and 1 of the
    // second translator make 2703. A wrong count must stop the test here, since the loop below
    // reads ids[2 + at].
    ASSERT_EQ(ids.size(), 2u + 2697u + 3u + 1u);
    EXPECT_EQ(ids[0], 7u);
    EXPECT_EQ(ids[1], 8u);
    for (std::size_t at = 0; at < texts.size(); ++at)
    {
        SCOPED_TRACE(at);
        ASSERT_EQ(ids[2 + at], texts[at].first);
        ASSERT_EQ(translator.Translate(texts[at].first, "en_US"), texts[at].second);
    }
    EXPECT_THAT(std::vector<std::uint64_t>(ids.end() - 4, ids.end()),
                testing::ElementsAre(1, 2, 4294967295, 42));

    // The runs by high half, in their order and sizes.
    std::vector<std::pair<std::uint64_t, std::size_t>> runs;
    for (const auto& [id, text] : texts)
    {
        // The identifier with all bits set is kept whole as its own key; shifted it would be
        // 4294967295.
        const auto high = id == ~0ull ? id : id >> 32;
        // A run ends when the high half changes. The order of the file is kept and is not
        // ascending: 1 comes after 9. A high half that returned later would start a second run.
        if (runs.empty() || runs.back().first != high)
        {
            runs.emplace_back(high, 0);
        }
        ++runs.back().second;
    }
    // 118489088 is 0x07100000, the high half of kSourceComputerLabel. The sizes add up to the 2697
    // texts of the file, so adding a text means changing a size here and the total above.
    const std::vector<std::pair<std::uint64_t, std::size_t>> expected{
        {3, 26},    {4, 52},  {5, 8},   {6, 23},       {187, 5}, {7, 2},   {8, 3},           {9, 6},
        {~0ull, 1}, {1, 790}, {64, 10}, {16842752, 4}, {2, 10},  {15, 53}, {118489088, 1704}};
    EXPECT_EQ(runs, expected);
}

TEST_F(TranslatorResourceTest, EverySymbolLabelHasItsCatalogueText)
{
    CTranslatorResource translator(*collection);
    const auto labels = ReadTexts(BRIX_SYMBOL_LABELS_FILE);
    ASSERT_FALSE(labels.empty());
    for (const auto& [id, text] : labels)
    {
        ASSERT_EQ(translator.Translate(id, "en_US"), text) << std::hex << id;
    }
}

TEST_F(TranslatorResourceTest, IcuFormatsAndCollatesAfterThePackageIsLoaded)
{
    // Building the translator points ICU at another data directory. The calls below show that
    // number, collation and zone data still load afterwards.
    CTranslatorResource translator(*collection);
    EXPECT_EQ(translator.CreateFormatter("de_DE")->GetFormattedNumber(std::int64_t{1234567}, false),
              "1.234.567");
    const auto comparer = translator.CreateStringComparer("sv_SE");
    EXPECT_EQ(comparer->Compare("ä", "z"), 1);
    EXPECT_EQ(translator.CreateStringComparer("de_DE")->Compare("ä", "z"), -1);
    EXPECT_FALSE(translator.CreateTimeZoneDatabase()->GetTimeZoneIds().empty());
    EXPECT_EQ(translator.CreateUtf16Buffer(3)->GetData().size(), 3u);
    // Every create makes a new object.
    EXPECT_NE(translator.CreateFormatter("de_DE"), translator.CreateFormatter("de_DE"));
}

TEST_F(TranslatorResourceTest, ModuleRegistersTheChainedTranslatorOnce)
{
    // Made before the module, so that the messages of Initialize are captured.
    const Brix::Testing::CLogCapture log;
    Brix::Testing::TestResources resources;
    // This and the module manager go in before Initialize: the first leads to the language
    // package, the second to the native module's texts.
    resources.collection->AddResource(
        std::make_shared<Brix::Testing::CTestInstallConfiguration>(root.string() + "/"), true);
    resources.collection->AddResource(StandInModuleManager(), true);

    auto module = std::make_shared<Brix::Translator::Server::CTranslatorModule>();
    EXPECT_EQ(module->GetName(), "CTranslatorModule");
    module->Initialize(resources.collection);
    const auto translator = resources.collection->GetResourceAs<Brix::Common::Kernel::ITranslatorResource>(
        ResourceType::Translator);
    EXPECT_EQ(translator->GetResourceType(), ResourceType::Translator);
    EXPECT_EQ(translator->Translate(kSourceComputerLabel, "en_US"), "Source computer");
    // Identifier 2 lies in the range that is passed on, so an answer shows that the module also
    // chained the native modules' translator.
    EXPECT_EQ(translator->Translate(2, "de_DE"), "Ok");
    EXPECT_TRUE(log.Contains("CTranslatorModule: Registering translator resource"));
    EXPECT_TRUE(log.Contains("CTranslatorModule: Module successfully initialized"));

    auto second = std::make_shared<Brix::Translator::Server::CTranslatorModule>();
    // The collection already holds a translator, type 7, and takes no second one, so initialising
    // another module against it throws.
    EXPECT_THAT(
        [&] { second->Initialize(resources.collection); },
        ThrowsMessage<std::invalid_argument>("Resource type (7) already exists in the resource collection"));
}

}  // namespace
