// Localising the symbol catalogue's 3,886 label identifiers (one per
// catalogue row, repeats included) through the translator resource, against
// a plain lookup of the same texts in a hash map. Both run in one program;
// the ratio of their times per label is the resource's cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <unordered_map>
#include <vector>

#include "kernel/ResourceCollection.h"
#include "kernel/testing/LanguagePackage.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "modules/translator/TranslatorResource.h"
#include "symbols/catalogue/SymbolCatalogue.h"

namespace
{

/// The default label of every catalogue record.
std::vector<std::uint64_t> CatalogueLabels()
{
    Brix::Symbols::Server::SymbolDefinitions definitions;
    Brix::Symbols::Server::FillSymbolDefinitions(definitions);
    std::vector<std::uint64_t> labels;
    for (const auto& definition : definitions)
    {
        labels.push_back(static_cast<std::uint64_t>(definition.default_label().res_id()));
    }
    return labels;
}

// The order of the set-up matters: the package files first, then the install configuration that
// points at their root, then the translator, which is made from the collection. Members are
// destroyed in reverse order, so the translator goes before the collection.
struct Installation
{
    Installation()
    {
        Brix::Testing::InstallLanguagePackage(root.string() + "/data/");
        collection.AddResource(
            std::make_shared<Brix::Testing::CTestInstallConfiguration>(root.string() + "/"), false);
        translator = std::make_unique<Brix::Translator::Server::CTranslatorResource>(collection);
    }
    ~Installation() { std::filesystem::remove_all(root); }

    // The process id keeps two running processes out of each other's folder.
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("brix-translator-bench-" + std::to_string(::getpid()));
    Brix::Common::Library::Service::CResourceCollection collection;
    std::unique_ptr<Brix::Translator::Server::CTranslatorResource> translator;
    // Filled before the constructor body runs, so it must not need the translator; the catalogue
    // table is enough.
    std::vector<std::uint64_t> labels = CatalogueLabels();
};

Installation& Shared()
{
    static Installation installation;
    return installation;
}

void BM_TranslatorResourceLabels(benchmark::State& state)
{
    auto& installation = Shared();
    for (auto _ : state)
    {
        for (const auto label : installation.labels)
        {
            benchmark::DoNotOptimize(installation.translator->Translate(label, "en_US"));
        }
    }
    // One iteration handles every label, so with 3,886 labels 10 iterations count as 38,860 items
    // and the rate is in labels per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(installation.labels.size()));
    state.counters["labels"] = static_cast<double>(installation.labels.size());
}
BENCHMARK(BM_TranslatorResourceLabels);

void BM_HashMapLabels(benchmark::State& state)
{
    auto& installation = Shared();
    // Filled outside the timed loop. emplace leaves an id that is already present alone, so a
    // repeated label is translated again here but takes one entry.
    std::unordered_map<std::uint64_t, std::string> texts;
    for (const auto label : installation.labels)
    {
        texts.emplace(label, installation.translator->Translate(label, "en_US"));
    }
    for (auto _ : state)
    {
        for (const auto label : installation.labels)
        {
            // The string copy is part of the measured baseline. at() finds every label, as the map
            // was filled from the same list.
            benchmark::DoNotOptimize(std::string(texts.at(label)));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(installation.labels.size()));
}
BENCHMARK(BM_HashMapLabels);

}  // namespace
