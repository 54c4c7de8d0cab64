#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/interfaces/Translator.h"
#include "kernel/module/CommonModule.h"
#include "messages/catalogue/Symbols.h"
#include "symbols/FilterDefinitions.h"
#include "symbols/LabelCatalogues.h"
#include "symbols/catalogue/SymbolCatalogue.h"

namespace Brix::Common::Module
{
class CFunctionCallMessageProcessor;
}

namespace Brix::Common::Reports
{
class CReportLocalizer;
}

namespace Brix::Symbols::Server
{

/// Answers the console's questions about the symbol catalogue: the visible
/// symbols, the filter definitions of dynamic groups and event-log triggers,
/// the labels of categories, data ids and enumeration values, and the log
/// types an event-log trigger can watch, every label in the requester's
/// language. It keeps no stored data: each request is answered from the
/// compiled-in tables, rebuilt for that request.
///
/// The five requests are served one at a time on the module's one processing
/// thread; the members are written in OnInitialize, before that thread
/// starts, and only read afterwards.
class CSymbolsModule : public Brix::Common::Module::CCommonModule
{
public:
    using LogTypeLabels = std::map<std::int32_t, Label>;

    CSymbolsModule();
    ~CSymbolsModule() override;

    std::string GetName() const override { return "CSymbolsModule"; }

    // The request handlers. Each returns a new response, sealed read-only.
    std::shared_ptr<Brix::Common::Message::Symbols::CGetAllSymbolsResponse> GetAllSymbols(
        const std::shared_ptr<Brix::Common::Message::Symbols::CGetAllSymbolsRequest>& request);
    /// Throws "GetAllFilterDefinitions failed, because the specified target
    /// type is unknown." for a target other than 1 to 3.
    std::shared_ptr<Brix::Common::Message::Symbols::CGetAllFilterDefinitionsResponse> GetAllFilterDefinitions(
        const std::shared_ptr<Brix::Common::Message::Symbols::CGetAllFilterDefinitionsRequest>& request);
    std::shared_ptr<Brix::Common::Message::Symbols::CGetAllSymbolsCategoriesLabelsResponse>
    GetAllSymbolsCategoriesLabels(
        const std::shared_ptr<Brix::Common::Message::Symbols::CGetAllSymbolsCategoriesLabelsRequest>&
            request);
    /// Throws "Unexpected application execution" on product sub-type 7.
    std::shared_ptr<Brix::Common::Message::Symbols::CGetAllEnumTypesLabelsResponse> GetAllEnumTypesLabels(
        const std::shared_ptr<Brix::Common::Message::Symbols::CGetAllEnumTypesLabelsRequest>& request);
    /// Throws "GetLogIDsForEventLogTrigger failed, because the specified
    /// trigger type is unknown." for a trigger type other than 1 and 2.
    std::shared_ptr<Brix::Common::Message::Symbols::CGetLogIDsForEventLogTriggerResponse>
    GetLogIDsForEventLogTrigger(
        const std::shared_ptr<Brix::Common::Message::Symbols::CGetLogIDsForEventLogTriggerRequest>& request);

    /// Replaces the visible symbol list: every catalogue symbol id, except,
    /// on product sub-type 3, those of log columns tagged 23. Throws
    /// "Unexpected application execution" on product sub-type 7, and the log
    /// model's lookup errors.
    void BuildVisibleSymbolList();
    /// The catalogue symbol ids shown to the console, ascending.
    const std::vector<std::int32_t>& GetVisibleSymbols() const { return m_visibleSymbols; }

    // The filter-symbol lists; each replaces what the vector holds.
    static void GetAgentEventLogTriggerSymbols(std::vector<std::int32_t>& symbols);
    static void GetServerEventLogTriggerSymbols(std::vector<std::int32_t>& symbols);
    static void GetDynamicGroupFilterSymbols(std::vector<std::int32_t>& symbols);
    /// Replaces what the map holds with the labels of the 37 log types an
    /// event-log trigger can watch.
    static void FillEventLogTriggerLogLabels(LogTypeLabels& labels);

    // Localisation of labels in place. A label that cannot be localised is
    // logged on the "Symbols" scope and left as it was; the others go on.
    void LocalizeSymbolDefinitions(SymbolDefinitions& definitions, const std::string& language) const;
    void LocalizeLabels(std::vector<Id64Label>& labels, const std::string& language) const;
    void LocalizeLabels(std::vector<Id32Label>& labels, const std::string& language) const;

protected:
    /// Takes the translator (type 7), makes the localizer, binds and
    /// subscribes the five requests and builds the visible symbol list.
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;

    // The tables a request is answered from; a derived module may change them.
    virtual void FillFilterDefinitionTable(FilterDefinitionMap& definitions) const;
    virtual void FillLogTypeLabelTable(LogTypeLabels& labels) const;

private:
    std::int32_t ProductSubType() const;

    std::vector<std::int32_t> m_visibleSymbols;
    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_processor;
    std::shared_ptr<Brix::Common::Kernel::ITranslatorResource> m_translator;
    std::shared_ptr<Brix::Common::Reports::CReportLocalizer> m_localizer;
};

}  // namespace Brix::Symbols::Server
