/*
 * Collects the built-in plan texts into one map when constructed and answers lookups by log type
 * and database type from it.
 */
#include "database/etl/plans/EtlPlanManager.h"

#include <stdexcept>
#include <string>

#include "database/etl/plans/GeneratedPlans.h"
#include "database/logs/LogTypeRegistry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

EtlPlanManager::EtlPlanManager()
{
    // The hand-written plans come last; a key registered again takes the later text.
    for (const auto& plans : {GeneratedPlans(), HandWrittenPlans()})
        for (const GeneratedPlan& plan : plans)
            m_plans[{plan.logType, plan.databaseType}] = plan.text;
}

const char* EtlPlanManager::GetPlan(int logType, int databaseType) const
{
    const auto found = m_plans.find({logType, databaseType});
    // Both halves of the key must match, so a log type without a text for this database type fails
    // too, although the message names only the log type.
    if (found == m_plans.end())
        throw std::runtime_error("EtlPlanManager::GetPlan: Cannot find plan for logtype: " +
                                 Brix::Common::Logs::GetLogTypeName(logType));
    return found->second;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
