#pragma once

#include <vector>

#include "DataDefinition/Symbol/symbol_proto.pb.h"

namespace Brix::Symbols::Server
{

using SymbolDefinitions = std::vector<Brix::Common::DataDefinition::Symbol::SymbolDefinition>;

/// Replaces whatever the vector holds with the whole symbol catalogue, in
/// catalogue order. Keeps no state: any thread may call it at any time with a
/// vector it owns, and two calls give equal vectors. Only exhausted memory
/// throws; the vector then keeps the records appended before.
void FillSymbolDefinitions(SymbolDefinitions& definitions);

/// The catalogue as the symbols module and the log ETL mapper ask for it.
class CSymbolDefinitionCatalogue
{
public:
    /// FillSymbolDefinitions.
    static void Fill(SymbolDefinitions& definitions) { FillSymbolDefinitions(definitions); }
};

}  // namespace Brix::Symbols::Server
