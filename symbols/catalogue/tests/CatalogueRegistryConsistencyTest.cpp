/*
 * Holds the symbol catalogue against the log type registry, two tables tied together only by
 * numbers. Gather walks the registered log types and collects their alias numbers and the symbols
 * of tagged columns. The test then fills the catalogue and compares each record's log ID and data
 * ID with the registry and those sets. Adding a tagged column or renumbering a symbol in one table
 * alone makes it fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "database/logs/LogTypeRegistry.h"
#include "symbols/catalogue/SymbolCatalogue.h"

namespace Brix::Symbols::Server
{
namespace
{

using Brix::Common::Logs::CLogTypeRegistry;
using Brix::Common::Logs::GetLogTypeRegistry;

// The registered log types, the registry's alias numbers and the main symbol
// numbers of columns that carry the given tag, gathered over every column.
struct RegistryNumbers
{
    std::set<std::int32_t> logTypes;
    std::set<std::int32_t> aliases;
    std::set<std::int32_t> taggedSymbols;
};

// The tag narrows taggedSymbols only; aliases are taken from each log type whatever tags its
// columns carry.
RegistryNumbers Gather(const CLogTypeRegistry& registry, std::int32_t tag)
{
    RegistryNumbers numbers;
    std::vector<std::int32_t> logTypes;
    registry.GetAllEventLogTypes(logTypes);
    registry.GetAllDeltaLogTypes(logTypes);
    // The set drops repeated log types, so each descriptor is walked once.
    numbers.logTypes.insert(logTypes.begin(), logTypes.end());
    for (const auto logType : numbers.logTypes)
    {
        const auto& descriptor = registry.GetLogDescriptor(logType);
        for (const auto& [alias, symbol] : descriptor->GetKeyedSymbolMap())
            numbers.aliases.insert(alias);
        // A tagged column on either side gives up to two numbers, its delta and its event symbol;
        // a negative one is skipped.
        for (const auto* side : {&descriptor->GetDeltaSymbols(), &descriptor->GetEventSymbols()})
            for (const auto& column : *side)
                if (column->GetTags().HasTag(tag))
                    for (const auto symbol : {column->GetDeltaSymbolType(), column->GetEventSymbolType()})
                        if (symbol >= 0)
                            numbers.taggedSymbols.insert(symbol);
    }
    return numbers;
}

TEST(CatalogueRegistryConsistencyTest, CatalogueNamesRegisteredLogTypesAndMainSymbolNumbers)
{
    const auto& registry = GetLogTypeRegistry();
    const auto numbers = Gather(registry, 23);
    SymbolDefinitions definitions;
    FillSymbolDefinitions(definitions);

    std::set<std::int32_t> onTaggedColumns;
    for (const auto& d : definitions)
    {
        SCOPED_TRACE(d.symbol_id());
        if (d.has_log_id())
        {
            EXPECT_TRUE(registry.IsLogType(d.log_id())) << "log type " << d.log_id() << " is not registered";
        }
        EXPECT_EQ(numbers.aliases.count(d.data_id()), 0u)
            << "data id " << d.data_id() << " is an alias number";
        // The lookup goes by data ID but the symbol ID is noted, so a record derived from a tagged
        // symbol counts as well as its base.
        if (numbers.taggedSymbols.count(d.data_id()) != 0)
            onTaggedColumns.insert(d.symbol_id());
    }
    // 5279 to 5296 without 5289 and 5290, 16 symbols. Whole sets are compared, so one symbol too
    // many fails just as a missing one does.
    const std::set<std::int32_t> expected = {5279, 5280, 5281, 5282, 5283, 5284, 5285, 5286,
                                             5287, 5288, 5291, 5292, 5293, 5294, 5295, 5296};
    EXPECT_EQ(onTaggedColumns, expected);
}

}  // namespace
}  // namespace Brix::Symbols::Server
