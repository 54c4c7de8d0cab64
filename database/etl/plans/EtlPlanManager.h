#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The catalogue of built-in ETL plan texts by (log type, database type).
/// Filled by the constructor and never changed, so any thread may read it.
/// The texts are constants of the program; the map only points at them.
class EtlPlanManager
{
public:
    EtlPlanManager();

    /// The plan text of the pair; throws "EtlPlanManager::GetPlan: Cannot
    /// find plan for logtype: " with the log type's name (empty for a number
    /// the enumeration lacks) when the pair has none.
    const char* GetPlan(int logType, int databaseType) const;

    const std::map<std::pair<std::int32_t, std::int32_t>, const char*>& Plans() const { return m_plans; }

private:
    std::map<std::pair<std::int32_t, std::int32_t>, const char*> m_plans;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
