#include "symbols/catalogue/SymbolCatalogue.h"

#include "symbols/catalogue/SymbolCatalogueTable.h"

namespace Brix::Symbols::Server
{

using Brix::Common::DataDefinition::Common::Label;
using Brix::Common::DataDefinition::Symbol::SymbolDefinition;

void FillSymbolDefinitions(SymbolDefinitions& definitions)
{
    // The vector keeps its storage; nothing is reserved, so a caller's vector
    // grows as any other.
    definitions.clear();
    SymbolDefinition scratch;
    for (std::size_t i = 0; i < kSymbolCatalogueSize; ++i)
    {
        const SymbolCatalogueRecord& record = kSymbolCatalogue[i];
        scratch.Clear();
        Label* label = scratch.mutable_default_label();
        label->set_type(Label::STR_RES_ID);
        label->set_res_id(record.label);
        scratch.set_data_id(record.dataId);
        scratch.set_symbol_id(record.symbolId);
        if (record.category != 0)
            scratch.set_field_of_interest_id(record.category);
        if (record.hasLogId)
            scratch.set_log_id(record.logId);
        if (record.variableName != nullptr)
            scratch.set_variable_name(record.variableName);
        if (record.supportsAutocomplete)
            scratch.set_supports_autocomplete(true);
        // Both enumerations are set even where the value is 0 (ST_BOOLEAN,
        // SA_NONE), so that they are serialised.
        scratch.set_symbol_data_type(record.type);
        scratch.set_symbol_aggregation(record.aggregation);
        definitions.push_back(scratch);
    }
}

}  // namespace Brix::Symbols::Server
