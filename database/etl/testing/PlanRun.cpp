/*
 * Sets up an engine by hand and runs a plan text on it. Parsing comes first, so a faulty plan
 * throws before an engine exists; connection, managers and resources are then set, and the run
 * comes last because it draws on them. The engine is handed back so that a test can look at its
 * state afterwards.
 */
#include "database/etl/testing/PlanRun.h"

#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/invoker/BRIXLogContainer.h"
#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/mappers/TableManager.h"
#include "database/etl/operators/BRIXTranslator.h"
#include "database/etl/operators/ICUSortKeyTranslator.h"
#include "database/etl/plan/DictionaryManager.h"
#include "database/etl/plan/PlanText.h"
#include "database/etl/testing/TestTranslator.h"
#include "infrastructure/utilities/LocaleRegistry.h"

namespace Brix::Testing
{

namespace ETL = Brix::Database::Common::DAL::OdbcOtl::Server::ETL;
namespace ETLUtils = Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils;

// The index in the result is the langbits position, so the order must not change; RunPlan passes
// the list to both translators.
std::vector<std::string> LangbitsLanguages()
{
    const auto& registry = Brix::Common::Library::GetLocaleRegistry();
    std::vector<std::string> languages;
    for (std::uint32_t position = 0; position < Brix::Common::Library::GetLangbitsLanguageCount(registry);
         ++position)
        languages.push_back(Brix::Common::Library::GetLanguageByLangbitsPosition(registry, position));
    return languages;
}

std::unique_ptr<ETL::CExecutorEngine> RunPlan(otl_connect& connection, const std::string& planText,
                                              const std::vector<ETLUtils::CETLInternalLogItem>& items,
                                              const PlanRunOptions& options)
{
    const auto plan = ETL::ParsePlanText(planText);
    const auto translator = options.translator ? options.translator : std::make_shared<CTestTranslator>();
    const auto languages = LangbitsLanguages();

    auto engine = std::make_unique<ETL::CExecutorEngine>();
    // Only the address is kept, so the connection has to outlive the engine.
    engine->connection = &connection;
    engine->databaseType = options.databaseType;
    // New managers for each call keep dictionaries and tables of an earlier run out of this one.
    engine->dictionaryManager = std::make_shared<ETL::CDictionaryManager>();
    engine->tableManager = std::make_shared<ETL::CTableManager>();
    engine->scanFlag = true;
    engine->secondFlag = true;
    // This switch is separate from the imprint manager: setting one does not set the other.
    engine->imprints = options.dimensionImprints;
    engine->resources["compare"] = std::make_shared<ETL::CICUSortKeyTranslator>(translator, languages);
    engine->resources["rid2string"] = std::make_shared<ETL::CBRIXTranslator>(translator, languages);
    auto logs = std::make_shared<ETL::CBRIXLogContainer>();
    logs->Fill(items);
    engine->resources["scan_proto"] = logs;
    // Passes a bare pointer, null when the options have no manager. The caller's options keep the
    // ownership, so the manager must live as long as the engine may use it.
    engine->resources["dimFingerprint"] =
        std::make_shared<ETL::CDimensionTableImprints>(options.imprints.get());
    engine->Run(plan);
    return engine;
}

}  // namespace Brix::Testing
