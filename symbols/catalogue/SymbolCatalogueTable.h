#pragma once

#include <cstddef>
#include <cstdint>

#include "DataDefinition/Symbol/symbol_proto.pb.h"

namespace Brix::Symbols::Server
{

/// One record of the symbol catalogue as the generated table holds it.
struct SymbolCatalogueRecord
{
    std::int32_t symbolId;
    std::int32_t dataId;
    bool hasLogId;
    std::int32_t logId;
    /// The category's label resource identifier; 0 where the record has none.
    std::int64_t category;
    std::int64_t label;
    Brix::Common::DataDefinition::Symbol::SymbolDefinition::SymbolDataType type;
    Brix::Common::DataDefinition::Symbol::SymbolDefinition::SymbolAggregation aggregation;
    /// nullptr where the record has no variable name.
    const char* variableName;
    bool supportsAutocomplete;
};

/// The catalogue in catalogue order, generated from
/// symbols/catalogue/data/symbol-catalogue.tsv.
extern const SymbolCatalogueRecord kSymbolCatalogue[];
extern const std::size_t kSymbolCatalogueSize;

}  // namespace Brix::Symbols::Server
