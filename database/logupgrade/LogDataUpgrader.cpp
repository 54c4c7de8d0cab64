#include "database/logupgrade/LogDataUpgrader.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

CLogDataUpgrader::CLogDataUpgrader(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                   DatabaseType type, const Registration& registration)
    : m_pool(std::move(pool)), m_type(type)
{
    if (registration)
        registration([this](std::int32_t logType, LogUpgradeRowFunction function, std::int32_t version)
                     { m_steps[logType][version] = std::move(function); });
}

void CLogDataUpgrader::UpgradeRows(std::int32_t logType,
                                   std::vector<Brix::Common::Database::CBackedUpRow>& rows)
{
    const auto steps = m_steps.find(logType);
    if (steps == m_steps.end() || rows.empty())
        return;
    std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>> records;
    records.reserve(rows.size());
    for (const auto& row : rows)
        records.push_back(row.record);
    for (const auto& [version, function] : steps->second)
        function(m_pool, static_cast<std::int32_t>(m_type), logType, records);
}

void CLogDataUpgrader::FinalizeUpgrades() {}

std::size_t CLogDataUpgrader::StepCount(std::int32_t logType) const
{
    const auto steps = m_steps.find(logType);
    return steps == m_steps.end() ? 0 : steps->second.size();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
