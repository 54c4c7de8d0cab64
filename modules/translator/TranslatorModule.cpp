/*
 * Builds the two-part translator chain and registers its head, so that other code reaches both
 * parts through one resource.
 */
#include "modules/translator/TranslatorModule.h"

#include <spdlog/spdlog.h>

#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/ResourceCollection.h"
#include "modules/translator/ModuleTranslatorResource.h"
#include "modules/translator/TranslatorResource.h"

namespace Brix::Translator::Server
{

void CTranslatorModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources)
{
    using Brix::Common::TraceLog::LoggerScope;
    using Brix::Common::TraceLog::LoggersModuleState;
    const auto logger = LoggersModuleState::GetLoggerForScope(LoggerScope::Common);
    logger->info("CTranslatorModule: Registering translator resource");
    auto translator = std::make_shared<CTranslatorResource>(*resources);
    // The module manager must be available by now, because the constructor of
    // CModuleTranslatorResource asks it for the supported languages.
    const auto moduleManager = resources->GetResourceAs<Brix::Common::Kernel::IModuleManagerResource>(
        Brix::Common::Kernel::ResourceType::ModuleManager);
    translator->SetNextTranslator(std::make_shared<CModuleTranslatorResource>(moduleManager));
    // Registered after linking, so whoever fetches the translator finds module texts already
    // served.
    resources->AddResource(translator, false);
    logger->info("CTranslatorModule: Module successfully initialized");
}

}  // namespace Brix::Translator::Server
