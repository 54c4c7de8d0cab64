// The replication log filter as agents ask for it: the hash text and the
// message of the default filter built from scratch (after a change) and
// served from the caches, and the composite filter evaluator on a record of
// many rows.
#include <benchmark/benchmark.h>

#include "infrastructure/utilities/replication/LogFilter.h"
#include "pki/filter/CompositeFilterEvaluator.h"

namespace
{

using Brix::Common::Replication::CLogFilterDefault;

// Hash and message computed anew, as after every change of the content.
void BM_LogFilterHashAndMessageCold(benchmark::State& state)
{
    CLogFilterDefault filter("0ba1cd73-1b64-4d2b-9e5f-7a0e6f3e2d11");
    for (auto _ : state)
    {
        filter.InvalidateCaches();
        benchmark::DoNotOptimize(filter.GetHash());
        benchmark::DoNotOptimize(filter.ExportFilter());
    }
}
BENCHMARK(BM_LogFilterHashAndMessageCold);

// What every further agent request costs: both taken from the caches.
void BM_LogFilterHashAndMessageWarm(benchmark::State& state)
{
    CLogFilterDefault filter("0ba1cd73-1b64-4d2b-9e5f-7a0e6f3e2d11");
    filter.GetHash();
    filter.ExportFilter();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(filter.GetHash());
        benchmark::DoNotOptimize(filter.ExportFilter());
    }
}
BENCHMARK(BM_LogFilterHashAndMessageWarm);

// Two case-insensitive string filters under AND over a record of N rows.
void BM_CompositeFilterRows(benchmark::State& state)
{
    using namespace Brix::Common::DataDefinition;
    Common::MultiDataType names;
    Common::MultiDataType hosts;
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        names.add_val_string("Server " + std::to_string(i));
        hosts.add_val_string("10.0.0." + std::to_string(i % 250));
    }
    Filter::CompositeFilter tree;
    auto* byName = tree.add_filters();
    byName->set_symbol_id(1);
    byName->set_used_operator(Filter::FilterDefinition::OP_HAS_PREFIX);
    byName->mutable_operand()->add_val_string("SERVER 1");
    auto* byHost = tree.add_filters();
    byHost->set_symbol_id(2);
    byHost->set_used_operator(Filter::FilterDefinition::OP_GREATER);
    byHost->mutable_operand()->add_val_string("10.0.0.100");
    const Brix::Common::Library::SymbolDataProvider provider = [&](int32_t id, Common::MultiDataType& values)
    {
        values = id == 1 ? names : hosts;
        return true;
    };
    const Brix::Common::Library::CCompositeFilterEvaluator evaluator;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.EvaluateFilter(tree, provider));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompositeFilterRows)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
