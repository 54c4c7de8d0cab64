// Localising the symbol catalogue's 3,886 label identifiers (one per
// catalogue row, repeats included) through the translator resource, against
// a plain lookup of the same texts in a hash map. Both run in one program;
// the ratio of their times per label is the resource's cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "kernel/ResourceCollection.h"
#include "kernel/testing/LanguagePackage.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "modules/translator/TranslatorResource.h"

namespace
{

/// The label column of every catalogue row.
std::vector<std::uint64_t> CatalogueLabels()
{
    std::ifstream file(BRIX_SYMBOL_CATALOGUE_FILE);
    std::string line;
    std::getline(file, line);
    std::vector<std::uint64_t> labels;
    while (std::getline(file, line))
    {
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, '\t');)
        {
            fields.push_back(field);
        }
        labels.push_back(std::stoull(fields.at(10), nullptr, 16));
    }
    return labels;
}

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

    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("brix-translator-bench-" + std::to_string(::getpid()));
    Brix::Common::Library::Service::CResourceCollection collection;
    std::unique_ptr<Brix::Translator::Server::CTranslatorResource> translator;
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
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(installation.labels.size()));
}
BENCHMARK(BM_TranslatorResourceLabels);

void BM_HashMapLabels(benchmark::State& state)
{
    auto& installation = Shared();
    std::unordered_map<std::uint64_t, std::string> texts;
    for (const auto label : installation.labels)
    {
        texts.emplace(label, installation.translator->Translate(label, "en_US"));
    }
    for (auto _ : state)
    {
        for (const auto label : installation.labels)
        {
            benchmark::DoNotOptimize(std::string(texts.at(label)));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(installation.labels.size()));
}
BENCHMARK(BM_HashMapLabels);

}  // namespace
