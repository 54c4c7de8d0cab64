/*
 * Turns the rows of the fixed filter table into filter definitions keyed by symbol id, for lookup
 * by symbol.
 */
#include "symbols/FilterDefinitions.h"

#include "symbols/SymbolTables.h"

namespace Brix::Symbols::Server
{

void FillFilterDefinitions(FilterDefinitionMap& definitions)
{
    definitions.clear();
    for (const auto& row : Tables::FilterDefinitionRows())
    {
        FilterDefinition definition;
        definition.set_is_repeated(true);
        definition.set_is_required(false);
        definition.set_symbol_id(row.symbolId);
        for (const auto op : row.operators)
        {
            // The rows hold plain integers, and the cast relies on each being an Operators value.
            definition.add_allowed_operators(static_cast<FilterDefinition::Operators>(op));
        }
        definitions.try_emplace(row.symbolId, std::move(definition));
    }
}

}  // namespace Brix::Symbols::Server
