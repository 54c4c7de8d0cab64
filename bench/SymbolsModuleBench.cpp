// One all-symbols request of the symbols module (the catalogue built, sorted,
// reduced to the visible symbols and its 3,886 labels localised through the
// translator resource), against building the catalogue alone, in the same
// program: the ratio of their times is what the request adds to the build.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "kernel/Bus.h"
#include "kernel/IdGenerator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/testing/LanguagePackage.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "modules/translator/TranslatorResource.h"
#include "symbols/SymbolsModule.h"
#include "symbols/catalogue/SymbolCatalogue.h"

namespace
{

namespace Messages = Brix::Common::Message::Symbols;

/// A server installation (product sub-type 1, nothing hidden) with the
/// build's language package and an initialised symbols module.
struct Installation
{
    Installation()
    {
        Brix::Testing::InstallLanguagePackage(root.string() + "/data/");
        collection->AddResource(std::make_shared<Brix::Kernel::Common::CBus>(), false);
        collection->AddResource(std::make_shared<Brix::Kernel::Common::CIdGenerator>(), false);
        collection->AddResource(
            std::make_shared<Brix::Testing::CTestInstallConfiguration>(root.string() + "/", 1), false);
        collection->AddResource(std::make_shared<Brix::Testing::CTestConfiguration>(), false);
        collection->AddResource(std::make_shared<Brix::Translator::Server::CTranslatorResource>(*collection),
                                false);
        module->Initialize(collection);
        request->SetLocale("en_US");
    }
    ~Installation() { std::filesystem::remove_all(root); }

    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("brix-symbols-bench-" + std::to_string(::getpid()));
    std::shared_ptr<Brix::Common::Library::Service::CResourceCollection> collection =
        std::make_shared<Brix::Common::Library::Service::CResourceCollection>();
    std::shared_ptr<Brix::Symbols::Server::CSymbolsModule> module =
        std::make_shared<Brix::Symbols::Server::CSymbolsModule>();
    std::shared_ptr<Messages::CGetAllSymbolsRequest> request =
        std::make_shared<Messages::CGetAllSymbolsRequest>();
};

Installation& Shared()
{
    static Installation installation;
    return installation;
}

void BM_GetAllSymbolsRequest(benchmark::State& state)
{
    auto& installation = Shared();
    std::size_t symbols = 0;
    for (auto _ : state)
    {
        const auto response = installation.module->GetAllSymbols(installation.request);
        symbols = std::as_const(*response).GetSymbols().size();
        benchmark::DoNotOptimize(response);
    }
    state.counters["symbols"] = static_cast<double>(symbols);
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetAllSymbolsRequest)->Unit(benchmark::kMillisecond);

void BM_CatalogueBuildAlone(benchmark::State& state)
{
    for (auto _ : state)
    {
        Brix::Symbols::Server::SymbolDefinitions definitions;
        Brix::Symbols::Server::FillSymbolDefinitions(definitions);
        benchmark::DoNotOptimize(definitions);
    }
}
BENCHMARK(BM_CatalogueBuildAlone)->Unit(benchmark::kMillisecond);

}  // namespace
