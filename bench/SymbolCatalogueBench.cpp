#include <benchmark/benchmark.h>

#include "symbols/catalogue/SymbolCatalogue.h"

namespace
{

using Brix::Symbols::Server::FillSymbolDefinitions;
using Brix::Symbols::Server::SymbolDefinitions;

// The whole catalogue built from its table, as the symbols module's handlers
// do on every request, into a vector that already holds a previous build.
void BM_FillSymbolDefinitions(benchmark::State& state)
{
    SymbolDefinitions definitions;
    for (auto _ : state)
    {
        FillSymbolDefinitions(definitions);
        benchmark::DoNotOptimize(definitions.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(definitions.size()));
}
BENCHMARK(BM_FillSymbolDefinitions);

// The baseline: copying a prepared vector of the same records into one that
// already holds them, as a caller that keeps its own copy would.
void BM_CopyPreparedDefinitions(benchmark::State& state)
{
    SymbolDefinitions prepared;
    FillSymbolDefinitions(prepared);
    SymbolDefinitions definitions;
    for (auto _ : state)
    {
        definitions = prepared;
        benchmark::DoNotOptimize(definitions.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(prepared.size()));
}
BENCHMARK(BM_CopyPreparedDefinitions);

}  // namespace
