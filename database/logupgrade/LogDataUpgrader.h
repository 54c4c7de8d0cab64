#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/logupgrade/interfaces/UpgradeLogMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// Brings the records of backed-up logs up to the program's data version,
/// with the upgrade steps registered per log type.
class CLogDataUpgrader
{
public:
    /// Adds one step: log type, row function, data version.
    using AddStep = std::function<void(std::int32_t, LogUpgradeRowFunction, std::int32_t)>;
    using Registration = std::function<void(const AddStep&)>;

    CLogDataUpgrader(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, DatabaseType type,
                     const Registration& registration);

    /// Applies the steps of the log type, in data-version order, to the rows in place.
    void UpgradeRows(std::int32_t logType, std::vector<Brix::Common::Database::CBackedUpRow>& rows);
    /// Ends an upgrade run. The upgrader keeps no records of its own.
    void FinalizeUpgrades();
    /// The steps registered for a log type, by data version.
    std::size_t StepCount(std::int32_t logType) const;

private:
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    DatabaseType m_type;
    std::map<std::int32_t, std::map<std::int32_t, LogUpgradeRowFunction>> m_steps;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
