/*
 * Runs the symbols module on a real bus and checks its answers to the five requests. CServer
 * starts the module and a requester on the same resources, and its helpers send one request each
 * and return the response. The resources use the real translator over a language package that the
 * fixture installs once under g_root, so that directory must exist before MakeResources is called.
 * Test doubles record subscriptions, supply problem texts, make chosen translations fail or trim
 * the module's tables. The expected counts depend on the product sub-type, because sub-type 3
 * hides some symbols.
 */
#include "symbols/SymbolsModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/Bus.h"
#include "kernel/IdGenerator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/testing/LanguagePackage.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TranslatorDouble.h"
#include "modules/translator/TranslatorResource.h"

namespace Brix::Symbols::Server
{
namespace
{

namespace Messages = Brix::Common::Message::Symbols;
using Brix::Common::Kernel::ITranslatorResource;
using Brix::Common::Kernel::MessageType;
using Brix::Common::Library::Service::CResourceCollection;
using Brix::Common::Module::CInterModuleException;
using Brix::Testing::CLogCapture;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::ThrowsMessage;

constexpr std::int32_t kAgent = 1;
constexpr std::int32_t kServer = 3;
constexpr std::int32_t kQuorCServer = 7;
constexpr std::uint64_t kSourceComputer = 0x0710000000000337;
// This text writes the number without its leading zero, unlike the not-found texts in the trigger
// test, which carry all 16 digits, as in 0x0710000000000818.
constexpr const char* kSourceComputerFailed = "<translation-error-0x710000000000337>";

/// The bus with a record of every type a subscriber asked for.
class CRecordingBus : public Brix::Kernel::Common::CBus
{
public:
    void Subscribe(const ISubscriberPtr& subscriber, MessageType type) override
    {
        // The raw address is only a key for telling subscribers apart. The set keeps its types
        // ascending and drops repeats.
        subscribed[subscriber.get()].insert(type);
        // The base call makes the real subscription; without it no request would be delivered.
        CBus::Subscribe(subscriber, type);
    }
    std::map<const void*, std::set<MessageType>> subscribed;
};

/// Texts of functionality problems as the native modules give them; a
/// problem without a text here fails. Two texts coincide in every language
/// but German, three in every language.
class CProblemTexts : public Brix::Testing::CTranslatorDouble
{
public:
    std::string Translate(std::uint64_t id, const std::string& locale) override
    {
        // Only German separates 0x12000016 from 0x12000040. Any other locale, even an unknown one,
        // gets the same text for both, which is what the numbering test builds on.
        const bool german = locale == "de_DE";
        switch (id)
        {
            case 0x12000016:
                return german ? "Aktualisierung fehlgeschlagen" : "Update failed";
            case 0x12000040:
                return german ? "Update fehlgeschlagen" : "Update failed";
            case 0x12000015:
            case 0x12000041:
            case 0x120001ba:
                return "Virus database out of date";
            default:
                // The exception surfaces as an error text in the label: EnumLabels expects
                // "<translation-error-0x12000001>" for a problem that is not listed here.
                throw std::runtime_error("no text for " + std::to_string(id));
        }
    }
    std::string Format(std::uint64_t id, const std::string& locale,
                       const std::vector<FormatParameter>&) override
    {
        // The parameters are ignored, since none of the texts has a place for them.
        return Translate(id, locale);
    }
};

/// The translator resource with translations that fail for some
/// identifiers, as a translator without their texts would.
class CFailingTranslator : public ITranslatorResource
{
public:
    CFailingTranslator(std::shared_ptr<ITranslatorResource> real, std::set<std::uint64_t> failing)
        : m_real(std::move(real)), m_failing(std::move(failing))
    {
    }
    std::string Translate(std::uint64_t id, const std::string& language) override
    {
        // Only Translate fails for the chosen identifiers; Format and the other calls go straight
        // to the wrapped resource.
        if (m_failing.count(id) != 0)
            throw std::runtime_error("no translation");
        return m_real->Translate(id, language);
    }
    std::string Format(std::uint64_t id, const std::string& language,
                       const std::vector<FormatParameter>& parameters) override
    {
        return m_real->Format(id, language, parameters);
    }
    void GetAllResourceIDs(std::vector<std::uint64_t>& ids) override { m_real->GetAllResourceIDs(ids); }
    std::shared_ptr<Brix::Common::Kernel::ILocalizedStringComparer> CreateStringComparer(
        const std::string& locale) override
    {
        return m_real->CreateStringComparer(locale);
    }
    std::shared_ptr<Brix::Common::Kernel::ILocalizedFormatter> CreateFormatter(
        const std::string& locale) override
    {
        return m_real->CreateFormatter(locale);
    }
    std::shared_ptr<Brix::Common::Kernel::ITimeZoneDatabase> CreateTimeZoneDatabase() override
    {
        return m_real->CreateTimeZoneDatabase();
    }
    std::shared_ptr<Brix::Common::Kernel::IUtf16Buffer> CreateUtf16Buffer(std::uint64_t capacity) override
    {
        return m_real->CreateUtf16Buffer(capacity);
    }
    bool RemapResourceID(std::uint64_t& id) override { return m_real->RemapResourceID(id); }
    bool MapResourceID(std::int32_t kind, std::uint64_t& id) override
    {
        return m_real->MapResourceID(kind, id);
    }
    void SetNextTranslator(const std::shared_ptr<ITranslator>& next) override
    {
        m_real->SetNextTranslator(next);
    }
    // Reports the wrapped resource's type, so the collection gets the same type with or without
    // the wrapper.
    Brix::Common::Kernel::ResourceType GetResourceType() const override { return m_real->GetResourceType(); }

private:
    std::shared_ptr<ITranslatorResource> m_real;
    std::set<std::uint64_t> m_failing;
};

/// A module whose tables lack the definition of symbol 94 and the label of
/// log type 93, and whose label of log type 94 has no identifier.
class CTrimmedSymbolsModule : public CSymbolsModule
{
protected:
    void FillFilterDefinitionTable(FilterDefinitionMap& definitions) const override
    {
        // The base fills the table first; erasing before that would have no effect.
        CSymbolsModule::FillFilterDefinitionTable(definitions);
        definitions.erase(94);
    }
    void FillLogTypeLabelTable(LogTypeLabels& labels) const override
    {
        CSymbolsModule::FillLogTypeLabelTable(labels);
        labels.erase(93);
        // The label stays in the table but loses its identifier, so log type 94 gets past the
        // lookup and fails at localisation, while 93 already fails at the lookup. at() throws if
        // the base gave no label for 94.
        labels.at(94).clear_res_id();
    }
};

// Set by SetUpTestSuite and read by MakeResources, so resources can be made only inside tests of
// this fixture.
std::filesystem::path g_root;

/// The kernel's resources of an installation of the given product sub-type,
/// with the real translator resource over the build's language package.
std::shared_ptr<CResourceCollection> MakeResources(std::int32_t subType, std::shared_ptr<CRecordingBus> bus,
                                                   const std::set<std::uint64_t>& failing = {},
                                                   bool withTranslator = true)
{
    // The translator comes last because its constructor is given the collection, which by then
    // holds the bus and the configurations. Without a translator the collection still comes into
    // being, and the module's Initialize is what fails.
    auto collection = std::make_shared<CResourceCollection>();
    collection->AddResource(bus, false);
    collection->AddResource(std::make_shared<Brix::Kernel::Common::CIdGenerator>(), false);
    collection->AddResource(
        std::make_shared<Brix::Testing::CTestInstallConfiguration>(g_root.string() + "/", subType), false);
    collection->AddResource(std::make_shared<Brix::Testing::CTestConfiguration>(), false);
    if (withTranslator)
    {
        std::shared_ptr<ITranslatorResource> translator =
            std::make_shared<Brix::Translator::Server::CTranslatorResource>(*collection);
        // The problem texts are chained behind the real translator, which has to be done for each
        // collection as each has its own translator.
        translator->SetNextTranslator(std::make_shared<CProblemTexts>());
        // The wrapper replaces the translator in the collection only when failures are wanted; the
        // real one lives on inside it.
        if (!failing.empty())
            translator = std::make_shared<CFailingTranslator>(translator, failing);
        collection->AddResource(translator, false);
    }
    return collection;
}

/// The symbols module started on a bus with a requester module.
struct CServer
{
    explicit CServer(std::int32_t subType,
                     std::shared_ptr<CSymbolsModule> symbols = std::make_shared<CSymbolsModule>(),
                     const std::set<std::uint64_t>& failing = {})
        : module(std::move(symbols)), requester("CRequesterModule")
    {
        // bus already exists here, since members are initialised in the order of their declaration
        // and it comes first. Both modules get the same collection and therefore meet on the same
        // bus.
        const auto resources = MakeResources(subType, bus, failing);
        module->Initialize(resources);
        // The response types are set before Initialize and Start, so the requester is ready for
        // all five responses before the first request goes out.
        requester.responseTypes = {Messages::CGetAllEnumTypesLabelsResponse::GetClassType(),
                                   Messages::CGetAllFilterDefinitionsResponse::GetClassType(),
                                   Messages::CGetAllSymbolsCategoriesLabelsResponse::GetClassType(),
                                   Messages::CGetAllSymbolsResponse::GetClassType(),
                                   Messages::CGetLogIDsForEventLogTriggerResponse::GetClassType()};
        requester.Initialize(resources);
        module->Start();
        requester.Start();
    }

    // Response must be named by the caller, while Request follows from the argument. The response
    // comes back as const, which is why EveryResponseIsSealed has to cast.
    template <class Response, class Request>
    std::shared_ptr<const Response> Ask(std::shared_ptr<Request> request)
    {
        return requester.SendRequestAs<Response>(request, 30);
    }

    std::shared_ptr<const Messages::CGetAllSymbolsResponse> AllSymbols(const std::string& locale = "en_US")
    {
        auto request = std::make_shared<Messages::CGetAllSymbolsRequest>();
        request->SetLocale(locale);
        return Ask<Messages::CGetAllSymbolsResponse>(request);
    }
    std::shared_ptr<const Messages::CGetAllFilterDefinitionsResponse> FilterDefinitions(std::int32_t target)
    {
        auto request = std::make_shared<Messages::CGetAllFilterDefinitionsRequest>();
        // Takes a plain number so that a test can also send targets outside the enumeration, such
        // as 0 and 4.
        request->SetFilterDefinitionsTarget(
            static_cast<Brix::Common::DataDefinition::Filter::FilterDefinitionTarget>(target));
        return Ask<Messages::CGetAllFilterDefinitionsResponse>(request);
    }
    std::shared_ptr<const Messages::CGetLogIDsForEventLogTriggerResponse> TriggerLogTypes(
        std::int32_t trigger)
    {
        auto request = std::make_shared<Messages::CGetLogIDsForEventLogTriggerRequest>();
        // As with the filter targets, the cast lets 0 and 3 through to the module, which has to
        // reject them itself.
        request->SetEventlogTriggerType(
            static_cast<Brix::Common::DataDefinition::Trigger::EventlogTriggerType>(trigger));
        request->SetLocale("en_US");
        return Ask<Messages::CGetLogIDsForEventLogTriggerResponse>(request);
    }
    std::shared_ptr<const Messages::CGetAllSymbolsCategoriesLabelsResponse> CategoryLabels()
    {
        auto request = std::make_shared<Messages::CGetAllSymbolsCategoriesLabelsRequest>();
        request->SetLocale("en_US");
        return Ask<Messages::CGetAllSymbolsCategoriesLabelsResponse>(request);
    }
    std::shared_ptr<const Messages::CGetAllEnumTypesLabelsResponse> EnumLabels(const std::string& locale)
    {
        auto request = std::make_shared<Messages::CGetAllEnumTypesLabelsRequest>();
        request->SetLocale(locale);
        return Ask<Messages::CGetAllEnumTypesLabelsResponse>(request);
    }

    // Members are destroyed in reverse order: the requester goes first, then this object's hold on
    // the module, then its hold on the bus.
    std::shared_ptr<CRecordingBus> bus = std::make_shared<CRecordingBus>();
    std::shared_ptr<CSymbolsModule> module;
    Brix::Testing::CTestModule requester;
};

class SymbolsModuleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The process number keeps test runs at the same time out of each other's directories.
        g_root = std::filesystem::temp_directory_path() / ("brix-symbols-" + std::to_string(::getpid()));
        std::filesystem::create_directories(g_root);
        // Runs once for the whole suite; the tests only share the installed package, while each
        // CServer has its own bus and modules.
        Brix::Testing::InstallLanguagePackage(g_root.string() + "/data/");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(g_root); }
};

// Drops the labels and keeps the order, so that a test can compare the sequence of the IDs.
std::vector<std::int32_t> Ids(const std::vector<Id32Label>& pairs)
{
    std::vector<std::int32_t> ids;
    for (const auto& pair : pairs)
        ids.push_back(pair.first);
    return ids;
}

TEST_F(SymbolsModuleTest, ModuleIsSubscribedForExactlyItsFiveRequests)
{
    CServer server(kAgent);
    EXPECT_EQ(server.module->GetName(), "CSymbolsModule");
    // The requester has an inbox of its own for the responses.
    std::vector<std::set<MessageType>> inboxes;
    // The map is ordered by address, so which of the two inboxes comes first differs from run to
    // run.
    for (const auto& [subscriber, types] : server.bus->subscribed)
        inboxes.push_back(types);
    ASSERT_EQ(inboxes.size(), 2u);
    // Type 342 identifies the module's inbox. If neither had it, the second would be taken and the
    // comparison below would fail.
    const auto own = inboxes[0].count(MessageType{342}) != 0 ? inboxes[0] : inboxes[1];
    EXPECT_THAT(own, ElementsAre(342, 344, 346, 348, 352));
}

TEST_F(SymbolsModuleTest, InitialisationFailures)
{
    // Each case breaks one condition only: the first has a translator but sub-type 7, the second a
    // valid sub-type but no translator. The message has to match in full.
    const struct
    {
        std::int32_t subType;
        bool withTranslator;
        std::string text;
    } cases[] = {
        {kQuorCServer, true, "Unexpected application execution"},
        {kServer, false, "Bad cast in CResourceCollection to Resource of ResourceType: 7"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CSymbolsModule module;
        const auto resources =
            MakeResources(c.subType, std::make_shared<CRecordingBus>(), {}, c.withTranslator);
        EXPECT_THAT([&] { module.Initialize(resources); }, ThrowsMessage<std::runtime_error>(c.text));
    }
}

TEST_F(SymbolsModuleTest, AllSymbolsAscendingLocalisedWithServerColumnsHidden)
{
    std::vector<std::int32_t> hidden;
    // 18 numbers less two give 16 hidden symbols, which is the difference between 3886 and 3870.
    for (std::int32_t id = 5279; id <= 5296; ++id)
        if (id != 5289 && id != 5290)
            hidden.push_back(id);
    const struct
    {
        std::int32_t subType;
        std::size_t count;
        bool hidesServerColumns;
    } cases[] = {{kAgent, 3886, false}, {kServer, 3870, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.subType);
        CServer server(c.subType);
        const auto response = server.AllSymbols();
        const auto& symbols = response->GetSymbols();
        ASSERT_EQ(symbols.size(), c.count);
        EXPECT_EQ(server.module->GetVisibleSymbols().size(), c.count);
        EXPECT_TRUE(std::is_sorted(symbols.begin(), symbols.end(),
                                   [](const auto& a, const auto& b)
                                   { return a.symbol_id() < b.symbol_id(); }));
        // Symbol 1 is at position 8 of the catalogue, so finding it in front shows that the
        // response was sorted.
        EXPECT_EQ(symbols.front().symbol_id(), 1);
        EXPECT_EQ(symbols.front().default_label().literal(), "Source computer");
        std::set<std::int32_t> ids;
        for (const auto& symbol : symbols)
        {
            EXPECT_EQ(symbol.default_label().type(), Label::STR_LITERAL) << symbol.symbol_id();
            ids.insert(symbol.symbol_id());
        }
        // The agent must show each of these symbols and the server none, so the equal count cannot
        // hide a mix-up of symbols.
        for (const auto id : hidden)
            EXPECT_EQ(ids.count(id), c.hidesServerColumns ? 0u : 1u) << id;
    }
}

TEST_F(SymbolsModuleTest, FailedTranslationBecomesTheErrorTextAndTheRequestGoesOn)
{
    CServer server(kAgent, std::make_shared<CSymbolsModule>(), {kSourceComputer});
    const auto symbols = server.AllSymbols()->GetSymbols();
    ASSERT_EQ(symbols.size(), 3886u);
    int failed = 0;
    for (const auto& symbol : symbols)
    {
        const auto& label = symbol.default_label();
        EXPECT_EQ(label.type(), Label::STR_LITERAL);
        // Localising changes the type and adds the text but keeps the resource identifier, so the
        // records with the failing label can still be recognised here.
        if (static_cast<std::uint64_t>(label.res_id()) == kSourceComputer)
        {
            EXPECT_EQ(label.literal(), kSourceComputerFailed);
            ++failed;
        }
        else
        {
            // rfind with position 0 tests for a prefix: it returns 0 if the text begins with it
            // and npos otherwise.
            EXPECT_NE(label.literal().rfind("<translation-error-", 0), 0u) << symbol.symbol_id();
        }
    }
    // Many records share this label, so the failure occurs again and again within one request,
    // which still returns all 3886 symbols.
    EXPECT_GT(failed, 100);

    const auto categories = server.CategoryLabels();
    const auto& dataIds = categories->GetDataIdToLabels();
    // The category response translates the same label for data ID 1, so its handler must cope with
    // the failure too.
    const auto one = std::find_if(dataIds.begin(), dataIds.end(), [](const auto& p) { return p.first == 1; });
    ASSERT_NE(one, dataIds.end());
    EXPECT_EQ(one->second.literal(), kSourceComputerFailed);
}

TEST_F(SymbolsModuleTest, EveryResponseIsSealed)
{
    CServer server(kAgent);
    // The requester holds what arrived; a handler that changed a response
    // after sending it would fail the same way.
    const auto symbols = std::const_pointer_cast<Messages::CGetAllSymbolsResponse>(server.AllSymbols());
    const auto filters =
        std::const_pointer_cast<Messages::CGetAllFilterDefinitionsResponse>(server.FilterDefinitions(1));
    const auto categories =
        std::const_pointer_cast<Messages::CGetAllSymbolsCategoriesLabelsResponse>(server.CategoryLabels());
    const auto enums =
        std::const_pointer_cast<Messages::CGetAllEnumTypesLabelsResponse>(server.EnumLabels("en_US"));
    const auto logTypes =
        std::const_pointer_cast<Messages::CGetLogIDsForEventLogTriggerResponse>(server.TriggerLogTypes(1));
    // Six changes for five responses, since the category response holds two lists. With const cast
    // away, the attempt to change a list has to throw.
    const std::function<void()> changes[] = {
        [&] { symbols->GetSymbols().clear(); },
        [&] { filters->GetFilterDefinitions().clear(); },
        [&] { categories->GetFieldOfInterestToLabels().clear(); },
        [&] { categories->GetDataIdToLabels().clear(); },
        [&] { enums->GetEnumTypesToLabels().clear(); },
        [&] { logTypes->GetLogIds().clear(); },
    };
    for (const auto& change : changes)
        EXPECT_THAT(change, ThrowsMessage<std::runtime_error>("Message is read only"));
}

TEST_F(SymbolsModuleTest, FilterDefinitionsOfEachTargetAscendingWithTheirOperators)
{
    // For target 1 the server has one definition fewer than the agent, that of the hidden symbol
    // 5283. For target 3 the sub-type makes no difference.
    const struct
    {
        std::int32_t subType;
        std::int32_t target;
        std::size_t count;
    } cases[] = {{kAgent, 1, 152}, {kServer, 1, 151}, {kAgent, 2, 23}, {kAgent, 3, 62}, {kServer, 3, 62}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.subType) + "/" + std::to_string(c.target));
        CServer server(c.subType);
        const auto response = server.FilterDefinitions(c.target);
        const auto& definitions = response->GetFilterDefinitions();
        ASSERT_EQ(definitions.size(), c.count);
        std::map<std::int32_t, const FilterDefinition*> byId;
        for (const auto& definition : definitions)
        {
            // rbegin is the highest symbol so far. The strict comparison rules out duplicates as
            // well as a wrong order.
            EXPECT_TRUE(byId.empty() || byId.rbegin()->first < definition.symbol_id());
            byId[definition.symbol_id()] = &definition;
            // Fields 1, 2 (false) and 3 present, is_visible never set.
            EXPECT_TRUE(definition.has_is_repeated() && definition.has_is_required() &&
                        definition.has_symbol_id());
            EXPECT_FALSE(definition.is_required());
            EXPECT_FALSE(definition.has_is_visible());
        }
        if (c.target == 1)
        {
            using O = FilterDefinition;
            // The order of the operators is checked too, not just which ones are there.
            EXPECT_THAT(byId.at(94)->allowed_operators(),
                        ElementsAre(O::OP_IN_EXACT, O::OP_EQUAL, O::OP_NOT_EQUAL));
            EXPECT_THAT(byId.at(1874)->allowed_operators(), ElementsAre(O::OP_IN_MASK, O::OP_EQUAL));
            EXPECT_EQ(byId.count(5283), c.subType == kServer ? 0u : 1u);
        }
    }
}

TEST_F(SymbolsModuleTest, UnknownTargetsAndTriggerTypesFailAtTheRequester)
{
    CServer server(kAgent);
    const std::string target =
        "GetAllFilterDefinitions failed, because the specified target type is unknown.";
    const std::string trigger =
        "GetLogIDsForEventLogTrigger failed, because the specified trigger type is unknown.";
    // The numbers lie just outside the accepted ones, 1 to 3 for targets and 1 to 2 for trigger
    // types. All four cases use one server, so the module must keep answering after a failed
    // request.
    const struct
    {
        std::function<void()> ask;
        std::string text;
    } cases[] = {
        {[&] { server.FilterDefinitions(0); }, target},
        {[&] { server.FilterDefinitions(4); }, target},
        {[&] { server.TriggerLogTypes(0); }, trigger},
        {[&] { server.TriggerLogTypes(3); }, trigger},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A new capture for each case makes the expected count 1, although two cases share each
        // text.
        CLogCapture log;
        EXPECT_THAT(c.ask, ThrowsMessage<CInterModuleException>(c.text));
        EXPECT_EQ(log.Count("Exception in module:CSymbolsModule exception:" + c.text), 1);
    }
}

TEST_F(SymbolsModuleTest, TriggerLogTypesInOrderOfTheirSmallestSymbolWithLocalisedLabels)
{
    CServer server(kAgent);
    const auto agent = server.TriggerLogTypes(1)->GetLogIds();
    // The Trigger type 2 list below begins with these three log types and adds eight more.
    EXPECT_THAT(Ids(agent), ElementsAre(88, 93, 94));
    // The translator has no text for these labels and returns a placeholder instead of throwing.
    // It holds the identifier in lower case with 16 digits, so 0x07100000000004BD ends in 04bd.
    const std::vector<std::string> texts = {"<resource-not-found-0x0710000000000818>",
                                            "<resource-not-found-0x0710000000000817>",
                                            "<resource-not-found-0x07100000000004bd>"};
    const std::vector<std::uint64_t> ids = {0x0710000000000818, 0x0710000000000817, 0x07100000000004BD};
    for (std::size_t at = 0; at < agent.size(); ++at)
    {
        EXPECT_EQ(agent[at].second.type(), Label::STR_LITERAL);
        EXPECT_EQ(static_cast<std::uint64_t>(agent[at].second.res_id()), ids[at]);
        EXPECT_EQ(agent[at].second.literal(), texts[at]);
    }
    EXPECT_THAT(Ids(server.TriggerLogTypes(2)->GetLogIds()),
                ElementsAre(88, 93, 94, 102, 162, 166, 215, 216, 217, 230, 264));
}

TEST_F(SymbolsModuleTest, ItemsWithoutDefinitionOrLabelAreLoggedAndLeftOut)
{
    CServer server(kAgent, std::make_shared<CTrimmedSymbolsModule>());
    CLogCapture log;
    const auto definitions = server.FilterDefinitions(1)->GetFilterDefinitions();
    // One less than the 152 definitions the agent normally gets for target 1; the missing symbol
    // does not fail the request.
    EXPECT_EQ(definitions.size(), 151u);
    EXPECT_EQ(log.Count("GetAllFilterDefinitions: Missing filter definition for symbol 94."), 1);

    // The full list has 11 log types; 93 and 94 drop out for different reasons, each with its own
    // log line below, and the other nine keep their order.
    EXPECT_THAT(Ids(server.TriggerLogTypes(2)->GetLogIds()),
                ElementsAre(88, 102, 162, 166, 215, 216, 217, 230, 264));
    EXPECT_EQ(log.Count("GetLogIDsForEventLogTrigger: Missing label for log ID 93."), 1);
    EXPECT_EQ(log.Count("GetLogIDsForEventLogTrigger: Failed to localize label for log ID 94. Error: "
                        "CReportLocalizer::LocalizeLabel : Missinge resource id"),
              1);
}

TEST_F(SymbolsModuleTest, CategoryLabelsAreTheFieldsOfInterestAndTheDataIdsLocalised)
{
    CServer server(kServer);
    const auto response = server.CategoryLabels();
    const auto& interests = response->GetFieldOfInterestToLabels();
    ASSERT_EQ(interests.size(), 147u);
    // The first identifier is greater than the last, so this list is not sorted by identifier and
    // the two checks pin its given order.
    EXPECT_EQ(interests.front().first, 0x071000000000051b);
    EXPECT_EQ(interests.back().first, 0x07100000000004ca);
    for (const auto& [id, label] : interests)
    {
        // The key of each pair is the resource identifier of its own label, and localising must
        // leave it in place.
        EXPECT_EQ(label.res_id(), id);
        EXPECT_EQ(label.type(), Label::STR_LITERAL);
    }
    // The leading space belongs to the text; it must come through untrimmed.
    EXPECT_EQ(interests.back().second.literal(), " category");
    const auto& dataIds = response->GetDataIdToLabels();
    ASSERT_EQ(dataIds.size(), 1957u);
    for (const auto& [id, label] : dataIds)
        EXPECT_EQ(label.type(), Label::STR_LITERAL) << id;
}

TEST_F(SymbolsModuleTest, EnumLabelsWithoutOlderProblemsAndCoincidingProblemTextsNumbered)
{
    CServer server(kAgent);
    const struct
    {
        // Equal problem texts get "(k/n)" appended, counted by ascending identifier: 0x12000015,
        // 0x12000041 and 0x120001ba become 1/3, 2/3 and 3/3. In German the two update texts differ
        // and stay without a number.
        std::string locale;
        std::map<std::uint64_t, std::string> texts;
    } cases[] = {
        {"en_US",
         {{0x12000016, "Update failed (1/2)"},
          {0x12000040, "Update failed (2/2)"},
          {0x12000015, "Virus database out of date (1/3)"},
          {0x12000041, "Virus database out of date (2/3)"},
          {0x120001ba, "Virus database out of date (3/3)"},
          {0x12000001, "<translation-error-0x12000001>"}}},
        {"de_DE",
         {{0x12000016, "Aktualisierung fehlgeschlagen"},
          {0x12000040, "Update fehlgeschlagen"},
          {0x12000041, "Virus database out of date (2/3)"}}},
        // A language the registry lacks gets texts but no numbers.
        {"xx_YY", {{0x12000016, "Update failed"}, {0x120001ba, "Virus database out of date"}}},
    };
    const std::set<std::uint64_t> older = {0x12000009, 0x12000144, 0x120001b6, 0x120001d8, 0x120001d9,
                                           0x120001ee, 0x12000208, 0x12000223, 0x120002b4, 0x120002b6,
                                           0x120002bb, 0x1211000c, 0x1211002c, 0x1333005d, 0x18020013};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.locale);
        const auto response = server.EnumLabels(c.locale);
        const auto& pairs = response->GetEnumTypesToLabels();
        ASSERT_EQ(pairs.size(), 878u);
        EXPECT_EQ(pairs.front().first, 72);
        EXPECT_EQ(pairs.back().first, 158);
        std::map<std::uint64_t, std::string> problems;
        for (const auto& [type, label] : pairs)
        {
            EXPECT_EQ(label.type(), Label::STR_LITERAL);
            EXPECT_EQ(older.count(static_cast<std::uint64_t>(label.res_id())), 0u) << label.res_id();
            // Only pairs of type 78 are functionality problems; their resource identifier is the
            // key because the type is the same for all of them.
            if (type == 78)
                problems[static_cast<std::uint64_t>(label.res_id())] = label.literal();
        }
        // 294 less the 15 older ones leaves 279 problems. This must come before the loop below,
        // where operator[] would add an empty entry for a missing identifier.
        EXPECT_EQ(problems.size(), 294u - older.size());
        for (const auto& [id, text] : c.texts)
            EXPECT_EQ(problems[id], text) << id;
    }
}

TEST_F(SymbolsModuleTest, LabelsThatCannotBeLocalisedAreLoggedAndLeftAsTheyWere)
{
    CServer server(kAgent);
    Label withoutId;
    withoutId.set_type(Label::STR_RES_ID);
    Label literal;
    literal.set_type(Label::STR_LITERAL);
    literal.set_literal("as it is");
    const std::string missing = "CReportLocalizer::LocalizeLabel : Missinge resource id";

    CLogCapture log;
    // One label of each kind: 5 can be translated, 6 lacks its identifier, and 7 is already
    // literal and is passed over without a log line.
    std::vector<Id32Label> small = {{5, MakeResourceLabel(kSourceComputer)}, {6, withoutId}, {7, literal}};
    server.module->LocalizeLabels(small, "en_US");
    EXPECT_EQ(small[0].second.literal(), "Source computer");
    // Comparing the bytes shows that the failed label kept its type and gained no text.
    EXPECT_EQ(small[1].second.SerializeAsString(), withoutId.SerializeAsString());
    EXPECT_EQ(small[2].second.SerializeAsString(), literal.SerializeAsString());
    EXPECT_THAT(log.Lines(), ElementsAre("Failed to localize symbol with of id '6' with: " + missing));

    CLogCapture wide;
    // The log writes the 64-bit key in decimal: 0x071000000000051b is 508906757892867355. A key
    // cut to 32 bits would show here.
    std::vector<Id64Label> large = {{0x071000000000051b, withoutId}};
    server.module->LocalizeLabels(large, "en_US");
    // An empty list is allowed and logs nothing, so the capture still holds just the one line.
    std::vector<Id64Label> none;
    server.module->LocalizeLabels(none, "en_US");
    EXPECT_THAT(wide.Lines(),
                ElementsAre("Failed to localize symbol with of id '508906757892867355' with: " + missing));

    // Each part opens its own capture because Lines is compared as a whole, and earlier lines
    // would break the match.
    CLogCapture definitions;
    SymbolDefinitions entries(1);
    entries[0].set_symbol_id(12);
    server.module->LocalizeSymbolDefinitions(entries, "en_US");
    // The entry had no label at all; trying to localise it leaves an empty one behind, which still
    // counts as present.
    EXPECT_TRUE(entries[0].has_default_label());
    EXPECT_THAT(definitions.Lines(),
                ElementsAre("Failed to localize symbol definition of id '12' with: " + missing));
}

}  // namespace
}  // namespace Brix::Symbols::Server
