/*
 * Answers five console requests about symbols by filling fresh copies of the compiled-in tables,
 * cutting them down to what applies and translating the labels that remain. OnInitialize must run
 * first: it makes the localizer, binds each request to its handler and ends by building the
 * visible symbol list. The symbol, filter and log-type handlers intersect their candidates with
 * that list, which is why it is kept sorted; the category and enumeration handlers do not consult
 * it. A label that fails to translate costs at most its own entry, while an unknown target or
 * trigger type ends the request with an exception.
 */
#include "symbols/SymbolsModule.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <stdexcept>
#include <tuple>

#include "database/logs/LogTypeRegistry.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/LocaleRegistry.h"
#include "infrastructure/utilities/reports/ReportLocalizer.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "symbols/FilterTypeHelper.h"
#include "symbols/SymbolTables.h"

namespace Brix::Symbols::Server
{

namespace
{

namespace Messages = Brix::Common::Message::Symbols;
using Brix::Common::DataDefinition::Filter::FilterDefinitionTarget;
using Brix::Common::DataDefinition::Symbol::SymbolDefinition;
using Brix::Common::DataDefinition::Trigger::EventlogTriggerType;
using Brix::Common::Kernel::ITranslatorResource;
using Brix::Common::Kernel::ResourceType;
using Brix::Common::Module::CSynchronousFunctionCall;

// Results of ProductSubType that change behaviour here: 3 hides tagged log columns, 7 is refused
// by BuildVisibleSymbolList and GetAllEnumTypesLabels.
constexpr std::int32_t kProductServer = 3;
constexpr std::int32_t kProductQuorCServer = 7;
// Columns of this tag are hidden from the console of a server installation.
constexpr std::int32_t kTagHiddenOnServer = 23;
constexpr std::int32_t kFunctionalityProblemType =
    Brix::Common::DataDefinition::Symbol::SymbolDefinition::ST_ENUM_PRODUCT_FUNCTIONALITY_PROBLEM;

std::shared_ptr<spdlog::logger> SymbolsLogger()
{
    using Brix::Common::TraceLog::LoggerScope;
    using Brix::Common::TraceLog::LoggersModuleState;
    return LoggersModuleState::GetLoggerForScope(LoggerScope::Symbols);
}

[[noreturn]] void ThrowUnexpectedApplication()
{
    throw std::runtime_error("Unexpected application execution");
}

void AssignIds(std::vector<std::int32_t>& symbols, std::span<const std::int32_t> ids)
{
    symbols.assign(ids.begin(), ids.end());
}

// The listed ids, sorted, that the visible list holds too.
std::vector<std::int32_t> VisibleOf(std::vector<std::int32_t> listed,
                                    const std::vector<std::int32_t>& visible)
{
    // set_intersection needs both inputs ascending. The listed ids come in table order, so this
    // by-value copy is sorted here; visible must arrive sorted. Listed 9, 3, 5 against visible 3,
    // 4, 9 gives 3, 9.
    std::sort(listed.begin(), listed.end());
    std::vector<std::int32_t> kept;
    kept.reserve(std::min(listed.size(), visible.size()));
    std::set_intersection(listed.begin(), listed.end(), visible.begin(), visible.end(),
                          std::back_inserter(kept));
    return kept;
}

// Request and Response are deduced from the handler's signature, so the message type a handler is
// registered under cannot differ from the one it takes.
template <class Request, class Response>
void Bind(Brix::Common::Module::CFunctionCallMessageProcessor& processor, CSymbolsModule& module,
          std::shared_ptr<Response> (CSymbolsModule::*handler)(const std::shared_ptr<Request>&))
{
    processor.AddFunctionCall(
        Request::GetClassType(),
        std::make_shared<CSynchronousFunctionCall<CSymbolsModule, Request, Response>>(module, handler));
}

template <class Pair>
void LocalizePairs(const Brix::Common::Reports::CReportLocalizer& localizer, std::vector<Pair>& labels,
                   const std::string& language)
{
    for (auto& [id, label] : labels)
    {
        try
        {
            localizer.LocalizeLabel(label, language);
        }
        catch (const std::exception& e)
        {
            SymbolsLogger()->error("Failed to localize symbol with of id '{}' with: {}", id, e.what());
        }
    }
}

}  // namespace

CSymbolsModule::CSymbolsModule() = default;

CSymbolsModule::~CSymbolsModule()
{
    // Stops the module here because the handlers read members that are destroyed once this body
    // ends.
    Stop(true);
}

void CSymbolsModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources)
{
    // A collection without a translator fails as one whose translator is of
    // another kind does.
    if (resources->HasResource(ResourceType::Translator))
    {
        m_translator = resources->GetResourceAs<ITranslatorResource>(ResourceType::Translator);
    }
    if (!m_translator)
    {
        throw std::runtime_error("Bad cast in CResourceCollection to Resource of ResourceType: " +
                                 std::to_string(static_cast<int>(ResourceType::Translator)));
    }
    // The localizer needs the translator, so it is made after the check above; its flag is true
    // only for product sub-type 7.
    m_localizer = std::make_shared<Brix::Common::Reports::CReportLocalizer>(
        m_translator, ProductSubType() == kProductQuorCServer);
    m_processor = std::make_shared<Brix::Common::Module::CFunctionCallMessageProcessor>();
    Bind(*m_processor, *this, &CSymbolsModule::GetAllSymbols);
    Bind(*m_processor, *this, &CSymbolsModule::GetAllFilterDefinitions);
    Bind(*m_processor, *this, &CSymbolsModule::GetAllSymbolsCategoriesLabels);
    Bind(*m_processor, *this, &CSymbolsModule::GetAllEnumTypesLabels);
    Bind(*m_processor, *this, &CSymbolsModule::GetLogIDsForEventLogTrigger);
    // Subscribes for the message types bound so far, so a further Bind belongs above this line.
    SubscribeWithProcessor(m_processor->GetMessageTypes(), m_processor);
    // Handlers filter by this list and read it without a lock, so it has to be complete before
    // requests are processed.
    BuildVisibleSymbolList();
}

std::int32_t CSymbolsModule::ProductSubType() const
{
    return GetInstallConfiguration()->GetProductType();
}

// Splits the catalogue into log columns, which may be hidden, and other symbols, which are visible
// at once, then adds the allowed columns and sorts. The member is replaced only at the end, so an
// exception on the way leaves the previous list in place.
void CSymbolsModule::BuildVisibleSymbolList()
{
    const auto& registry = Brix::Common::Logs::GetLogTypeRegistry();
    SymbolDefinitions catalogue;
    CSymbolDefinitionCatalogue::Fill(catalogue);

    // (log type, column symbol number, symbol id) of the entries that are log
    // columns; sorted, so that each log descriptor is fetched once.
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> columns;
    std::vector<std::int32_t> visible;
    for (const auto& entry : catalogue)
    {
        if (registry.Contains(entry.data_id()))
        {
            // The log type comes first in the tuple because the sort groups by it: log types 4, 2,
            // 4 become 2, 4, 4, which takes two descriptor fetches instead of three.
            columns.emplace_back(registry.MapNumber(entry.data_id()), entry.data_id(), entry.symbol_id());
        }
        else
        {
            visible.push_back(entry.symbol_id());
        }
    }
    std::sort(columns.begin(), columns.end());

    const Brix::Common::Logs::LogDescriptorPtr* descriptor = nullptr;
    std::int32_t descriptorLogType = 0;
    for (const auto& [logType, symbol, symbolId] : columns)
    {
        // The null check covers the first row, whose log type could equal the initial 0.
        if (descriptor == nullptr || descriptorLogType != logType)
        {
            descriptor = &registry.GetLogDescriptor(logType);
            descriptorLogType = logType;
        }
        const auto subType = ProductSubType();
        if (subType == kProductQuorCServer)
        {
            ThrowUnexpectedApplication();
        }
        // Tags are looked up only on product sub-type 3; on the other accepted sub-types each
        // column stays, whatever its tags.
        if (subType == kProductServer &&
            (*descriptor)->GetSymbolDescriptor(symbol)->GetTags().GetTags().count(kTagHiddenOnServer) != 0)
        {
            continue;
        }
        visible.push_back(symbolId);
    }
    // Columns were appended after the other symbols, so the list is out of order until this sort;
    // VisibleOf and Reduce both depend on it.
    std::sort(visible.begin(), visible.end());
    // Repeats the refusal for a catalogue without log columns, where the loop above never runs.
    if (ProductSubType() == kProductQuorCServer)
    {
        ThrowUnexpectedApplication();
    }
    m_visibleSymbols = std::move(visible);
}

void CSymbolsModule::GetAgentEventLogTriggerSymbols(std::vector<std::int32_t>& symbols)
{
    AssignIds(symbols, Tables::AgentEventLogTriggerSymbols());
}

void CSymbolsModule::GetServerEventLogTriggerSymbols(std::vector<std::int32_t>& symbols)
{
    AssignIds(symbols, Tables::ServerEventLogTriggerSymbols());
}

void CSymbolsModule::GetDynamicGroupFilterSymbols(std::vector<std::int32_t>& symbols)
{
    AssignIds(symbols, Tables::DynamicGroupFilterSymbols());
}

void CSymbolsModule::FillEventLogTriggerLogLabels(LogTypeLabels& labels)
{
    labels.clear();
    for (const auto& row : Tables::EventLogTriggerLogLabels())
    {
        labels.try_emplace(row.logType, MakeResourceLabel(row.label));
    }
}

void CSymbolsModule::FillFilterDefinitionTable(FilterDefinitionMap& definitions) const
{
    FillFilterDefinitions(definitions);
}

void CSymbolsModule::FillLogTypeLabelTable(LogTypeLabels& labels) const
{
    FillEventLogTriggerLogLabels(labels);
}

void CSymbolsModule::LocalizeSymbolDefinitions(SymbolDefinitions& definitions,
                                               const std::string& language) const
{
    for (auto& definition : definitions)
    {
        // mutable_default_label makes an empty label present when it is absent.
        try
        {
            m_localizer->LocalizeLabel(*definition.mutable_default_label(), language);
        }
        catch (const std::exception& e)
        {
            SymbolsLogger()->error("Failed to localize symbol definition of id '{}' with: {}",
                                   definition.symbol_id(), e.what());
        }
    }
}

void CSymbolsModule::LocalizeLabels(std::vector<Id64Label>& labels, const std::string& language) const
{
    LocalizePairs(*m_localizer, labels, language);
}

void CSymbolsModule::LocalizeLabels(std::vector<Id32Label>& labels, const std::string& language) const
{
    LocalizePairs(*m_localizer, labels, language);
}

std::shared_ptr<Messages::CGetAllSymbolsResponse> CSymbolsModule::GetAllSymbols(
    const std::shared_ptr<Messages::CGetAllSymbolsRequest>& request)
{
    auto response = std::make_shared<Messages::CGetAllSymbolsResponse>();
    auto& symbols = response->GetSymbols();
    CSymbolDefinitionCatalogue::Fill(symbols);
    // The catalogue is put in the order of m_visibleSymbols, since Reduce walks the two lists side
    // by side.
    std::sort(symbols.begin(), symbols.end(),
              [](const SymbolDefinition& a, const SymbolDefinition& b)
              { return a.symbol_id() < b.symbol_id(); });
    using Helper = FilterTypeHelper<SymbolDefinition>;
    // Reduce returns a new vector, which then replaces its own input inside the response. Reducing
    // before localising spares the translation of hidden symbols.
    symbols = Helper::Reduce(
        symbols, m_visibleSymbols,
        Helper::GetComparator([](const SymbolDefinition& definition) { return definition.symbol_id(); }));
    LocalizeSymbolDefinitions(symbols, request->GetLocale());
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Messages::CGetAllFilterDefinitionsResponse> CSymbolsModule::GetAllFilterDefinitions(
    const std::shared_ptr<Messages::CGetAllFilterDefinitionsRequest>& request)
{
    auto response = std::make_shared<Messages::CGetAllFilterDefinitionsResponse>();
    FilterDefinitionMap definitions;
    // Goes through the virtual fill, so a derived module's table is used; its definitions may lack
    // a listed symbol, which the lookup below allows for.
    FillFilterDefinitionTable(definitions);
    std::vector<std::int32_t> listed;
    switch (request->GetFilterDefinitionsTarget())
    {
        case Brix::Common::DataDefinition::Filter::DYNAMIC_GROUPS:
            GetDynamicGroupFilterSymbols(listed);
            break;
        case Brix::Common::DataDefinition::Filter::AGENT_EVENTLOG_TRIGGER:
            GetAgentEventLogTriggerSymbols(listed);
            break;
        case Brix::Common::DataDefinition::Filter::SERVER_EVENTLOG_TRIGGER:
            GetServerEventLogTriggerSymbols(listed);
            break;
        default:
            throw std::runtime_error(
                "GetAllFilterDefinitions failed, because the specified target type is unknown.");
    }
    auto& out = response->GetFilterDefinitions();
    // The result follows ascending symbol id, not the order of the target's table, because
    // VisibleOf sorts.
    for (const auto symbol : VisibleOf(std::move(listed), m_visibleSymbols))
    {
        const auto found = definitions.find(symbol);
        if (found == definitions.end())
        {
            SymbolsLogger()->error("GetAllFilterDefinitions: Missing filter definition for symbol {}.",
                                   symbol);
            continue;
        }
        out.push_back(found->second);
    }
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Messages::CGetAllSymbolsCategoriesLabelsResponse>
CSymbolsModule::GetAllSymbolsCategoriesLabels(
    const std::shared_ptr<Messages::CGetAllSymbolsCategoriesLabelsRequest>& request)
{
    auto response = std::make_shared<Messages::CGetAllSymbolsCategoriesLabelsResponse>();
    // Neither list is filtered by visibility; a label that cannot be translated stays in the
    // answer as a bare resource identifier.
    FillFieldOfInterestLabels(response->GetFieldOfInterestToLabels());
    FillDataIdToLabels(response->GetDataIdToLabels());
    LocalizeLabels(response->GetFieldOfInterestToLabels(), request->GetLocale());
    LocalizeLabels(response->GetDataIdToLabels(), request->GetLocale());
    response->SetReadOnly();
    return response;
}

// Works in three passes: drop the labels of older problem codes, translate the rest, then number
// the problem texts that coincide. The order matters, because the filter recognises labels by
// their resource type and the numbering only takes those that became literals.
std::shared_ptr<Messages::CGetAllEnumTypesLabelsResponse> CSymbolsModule::GetAllEnumTypesLabels(
    const std::shared_ptr<Messages::CGetAllEnumTypesLabelsRequest>& request)
{
    auto response = std::make_shared<Messages::CGetAllEnumTypesLabelsResponse>();
    std::vector<EnumValueLabelRow> rows;
    FillEnumValueLabels(rows);
    if (ProductSubType() == kProductQuorCServer)
    {
        ThrowUnexpectedApplication();
    }
    const auto older = Tables::OlderProblemCodes();
    const auto isOlder = [&older](const EnumValueLabelRow& row)
    {
        return row.label.type() == Label::STR_RES_ID &&
               std::find(older.begin(), older.end(), static_cast<std::uint64_t>(row.label.res_id())) !=
                   older.end();
    };
    rows.erase(std::remove_if(rows.begin(), rows.end(), isOlder), rows.end());

    auto& labels = response->GetEnumTypesToLabels();
    labels.reserve(rows.size());
    for (const auto& row : rows)
    {
        labels.emplace_back(row.type, row.label);
    }
    const auto& language = request->GetLocale();
    LocalizeLabels(labels, language);

    // Problems whose texts read alike in a language are told apart by a
    // number: the identifiers of each text, per language of the registry.
    const auto isProblemText = [](const Id32Label& pair)
    { return pair.first == kFunctionalityProblemType && pair.second.type() == Label::STR_LITERAL; };
    // Keys hold the text and its locale, so equal texts of different languages stay apart, and a
    // set counts an identifier once however often it occurs. If 10 and 12 both read "Disk full" in
    // en, the key "Disk full (en)" holds 10 and 12.
    std::map<std::string, std::set<std::uint64_t>> sameText;
    const auto locales = Brix::Common::Library::GetLocaleNames(Brix::Common::Library::GetLocaleRegistry());
    for (const auto& pair : labels)
    {
        if (!isProblemText(pair))
        {
            continue;
        }
        // The identifier is read from a label that is already a literal, so this relies on
        // localising leaving res_id in place.
        const auto id = static_cast<std::uint64_t>(pair.second.res_id());
        for (const auto& locale : locales)
        {
            // A text the translator cannot give in a language only leaves
            // that language out of the comparison; the label itself was
            // localised (or marked as failed) above.
            try
            {
                sameText[m_translator->Translate(id, locale) + " (" + locale + ")"].insert(id);
            }
            catch (const std::exception&)
            {
            }
        }
    }
    // A second pass is needed because the total after the slash is known only once each text has
    // been collected.
    for (auto& [type, label] : labels)
    {
        if (!isProblemText({type, label}))
        {
            continue;
        }
        // The key must be built exactly as above. No key is found when the requested language is
        // not among the registry's locale names, and the text then stays unnumbered.
        const auto found = sameText.find(label.literal() + " (" + language + ")");
        if (found == sameText.end() || found->second.size() < 2)
        {
            continue;
        }
        const auto& ids = found->second;
        // The position is the identifier's 1-based rank in the ascending set, independent of row
        // order. With 10 and 12 sharing "Disk full", 12 is second and becomes "Disk full (2/2)".
        const auto position =
            std::distance(ids.begin(), ids.find(static_cast<std::uint64_t>(label.res_id()))) + 1;
        label.set_literal(label.literal() + " (" + std::to_string(position) + "/" +
                          std::to_string(ids.size()) + ")");
    }
    response->SetReadOnly();
    return response;
}

// Maps the visible trigger symbols to the logs they belong to and returns each log once, in the
// order its lowest symbol id comes up. Symbols 3, 5, 8 in logs 20, 11, 20 give 20, then 11.
std::shared_ptr<Messages::CGetLogIDsForEventLogTriggerResponse> CSymbolsModule::GetLogIDsForEventLogTrigger(
    const std::shared_ptr<Messages::CGetLogIDsForEventLogTriggerRequest>& request)
{
    auto response = std::make_shared<Messages::CGetLogIDsForEventLogTriggerResponse>();
    std::vector<std::int32_t> listed;
    switch (request->GetEventlogTriggerType())
    {
        case Brix::Common::DataDefinition::Trigger::AGENT_EVENTLOG_TRIGGER:
            GetAgentEventLogTriggerSymbols(listed);
            break;
        case Brix::Common::DataDefinition::Trigger::SERVER_EVENTLOG_TRIGGER:
            GetServerEventLogTriggerSymbols(listed);
            break;
        default:
            throw std::runtime_error(
                "GetLogIDsForEventLogTrigger failed, because the specified trigger type is unknown.");
    }
    const auto candidates = VisibleOf(std::move(listed), m_visibleSymbols);

    SymbolDefinitions catalogue;
    CSymbolDefinitionCatalogue::Fill(catalogue);
    std::map<std::int32_t, const SymbolDefinition*> bySymbol;
    for (const auto& definition : catalogue)
    {
        // The map points into catalogue, which must not grow or go away while bySymbol is used. A
        // repeated symbol id keeps its first definition.
        bySymbol.try_emplace(definition.symbol_id(), &definition);
    }
    LogTypeLabels logLabels;
    FillLogTypeLabelTable(logLabels);

    auto& out = response->GetLogIds();
    std::set<std::int32_t> handled;
    for (const auto symbol : candidates)
    {
        const auto definition = bySymbol.find(symbol);
        if (definition == bySymbol.end())
        {
            SymbolsLogger()->error("GetLogIDsForEventLogTrigger: Missing symbol definition for symbol {}.",
                                   symbol);
            continue;
        }
        const auto logId = definition->second->log_id();
        // The log is marked before its label is looked up, so a missing or failing label is
        // reported once and not again for each further column.
        if (!handled.insert(logId).second)
        {
            continue;
        }
        const auto found = logLabels.find(logId);
        if (found == logLabels.end())
        {
            SymbolsLogger()->error("GetLogIDsForEventLogTrigger: Missing label for log ID {}.", logId);
            continue;
        }
        auto label = found->second;
        try
        {
            m_localizer->LocalizeLabel(label, request->GetLocale());
        }
        catch (const std::exception& e)
        {
            SymbolsLogger()->error(
                "GetLogIDsForEventLogTrigger: Failed to localize label for log ID {}. Error: {}", logId,
                e.what());
            // Unlike in the other handlers, a label that fails here removes its log from the
            // answer.
            continue;
        }
        out.emplace_back(logId, std::move(label));
    }
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Symbols::Server
