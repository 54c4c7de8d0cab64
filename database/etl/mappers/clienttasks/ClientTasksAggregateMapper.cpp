/*
 * Runs the client-task plan for the configured database type. The plan text is chosen and parsed
 * first, and the imprint manager is checked, so these errors surface before a connection is used.
 * The plan then runs on an engine inside a retried transaction. SetDimensionImprints must have
 * been called with a non-null manager before ProcessETLData.
 */
#include "database/etl/mappers/clienttasks/ClientTasksAggregateMapper.h"

#include <spdlog/logger.h>

#include <stdexcept>
#include <string>

#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/mappers/TableManager.h"
#include "database/etl/mappers/clienttasks/ClientTasksPlans.h"
#include "database/etl/plan/DictionaryManager.h"
#include "database/etl/plan/PlanText.h"
#include "database/odbc/ModuleFeatureToggling.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CClientTasksAggregateMapper::~CClientTasksAggregateMapper() = default;

std::int32_t CClientTasksAggregateMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::ClientTasksAggregateMapper);
}

void CClientTasksAggregateMapper::SetDimensionImprints(
    std::shared_ptr<ETL::CMemoryTableImprintManager> imprints)
{
    m_dimImprint = std::move(imprints);
}

bool CClientTasksAggregateMapper::ProcessETLData()
{
    std::string_view text;
    switch (GetDatabaseType())
    {
        case DatabaseType::MSSQL:
            GetLogger()->trace("ETL ClientTasks: SQLServer plan...");
            text = kClientTasksPlanMsSql;
            break;
        case DatabaseType::MySQL:
            GetLogger()->trace("ETL ClientTasks: MySQL plan...");
            text = kClientTasksPlanMySql;
            break;
        default:
            throw std::runtime_error("Unknown database type.");
    }
    Json::Value plan;
    std::string errors;
    if (!ETL::TryParsePlanText(std::string(text), plan, errors))
        throw std::runtime_error("Parsing ETL ClientTasks plan: " + errors);
    if (!m_dimImprint)
        throw std::runtime_error("CClientTasksAggregateMapper::m_dimImprint not set.");

    // Created once per call, outside the retry block, so a repeated attempt works with the same
    // dictionary and table objects as the one that failed.
    const auto dictionaries = std::make_shared<ETL::CDictionaryManager>();
    const auto tables = std::make_shared<ETL::CTableManager>();
    // Without a feature toggling object the optimisation stays off.
    const bool imprints =
        GetFeatureToggling() && GetFeatureToggling()->IsDimensionImprintsOptimizationEnabled();
    ExecuteWithTransactionRetry(GetDatabaseType(),
                                [&]
                                {
                                    CTransaction transaction(GetPool(), "ProcessETLData");
                                    // Every attempt runs the same plan on a new engine.
                                    ETL::CExecutorEngine engine;
                                    // The engine gets a plain pointer to the connection. The
                                    // transaction is declared before the engine and therefore
                                    // destroyed after it, which keeps the pointer valid for the
                                    // engine's whole life.
                                    engine.connection = &transaction.GetConnection();
                                    engine.databaseType = GetDatabaseType();
                                    engine.dictionaryManager = dictionaries;
                                    engine.tableManager = tables;
                                    // The wrapper is new for each attempt but refers to the same
                                    // manager through a raw pointer; m_dimImprint keeps that
                                    // manager alive, so it must not be replaced during a run.
                                    engine.resources["dimFingerprint"] =
                                        std::make_shared<ETL::CDimensionTableImprints>(m_dimImprint.get());
                                    engine.imprints = imprints;
                                    const Brix::Common::TraceLog::CStopwatch stopwatch;
                                    // An exception from the run skips the commit and leaves the
                                    // block, where the retry rule decides whether to start again.
                                    engine.Run(plan);
                                    transaction.Commit();
                                    // Logged after the commit, so the time covers both the plan
                                    // and the commit, for the successful attempt only.
                                    GetLogger()->trace("ETL ClientTasks: duration: {:w}", stopwatch);
                                });
    return true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
