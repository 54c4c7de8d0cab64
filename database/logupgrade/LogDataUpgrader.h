#pragma once

#include <boost/function.hpp>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "DataDefinition/Logs/LogType.sym.pb.h"
#include "database/dialect/DatabaseType.h"
#include "database/starschema/interfaces/StarSchema.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

using LogType = Brix::Common::DataDefinition::Logs::LogType;

/// Rewrites symbol values of the given log records in place; the list holds
/// the very containers of the caller's rows.
using LogUpgradeFunction =
    boost::function<void(std::shared_ptr<Brix::Database::Common::IConnectionPool>, DatabaseType, LogType,
                         const std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>&)>;
/// Registers one upgrader: log type, function, version (at least 1).
using UpgraderRegistrationCallback = boost::function<void(LogType, LogUpgradeFunction, std::int32_t)>;
/// Called once at construction; calls the callback once per upgrader.
using UpgraderRegistration = boost::function<void(const UpgraderRegistrationCallback&)>;

/// Rewrites stored log values into their current form while backed-up logs
/// are processed again. Every upgrader belongs to one log type and carries a
/// version; the highest registered version is recorded in tbl_key_value_pairs
/// ("CLogDataUpgrader_version"), and an upgrader runs only while the recorded
/// version is below its own.
class CLogDataUpgrader
{
public:
    /// Registers the upgraders, reads the recorded version and keeps the
    /// upgraders above it. Fails on a registered version below 1, two
    /// upgraders of one version, or a recorded text that is not a number.
    CLogDataUpgrader(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, DatabaseType databaseType,
                     const UpgraderRegistration& registration);

    /// Runs the pending upgraders of the log type on the rows' records, in
    /// ascending order of version.
    void UpgradeLogs(LogType logType, const std::vector<Brix::Common::Database::CBackedUpRow>& rows) const;
    /// The same walk, under the name the log readers use.
    void UpgradeRows(LogType logType, const std::vector<Brix::Common::Database::CBackedUpRow>& rows) const
    {
        UpgradeLogs(logType, rows);
    }
    /// Records the highest registered version and commits.
    void FinalizeUpgrades();

    std::int32_t GetHighestVersion() const { return m_highestVersion; }
    /// The versions still pending, ascending.
    std::vector<std::int32_t> GetPendingVersions() const;

private:
    using Entry = std::tuple<LogType, std::int32_t, LogUpgradeFunction>;

    void RegisterUpgrader(LogType logType, LogUpgradeFunction upgrader, std::int32_t version);

    std::int32_t m_highestVersion = 0;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_connectionPool;
    DatabaseType m_databaseType;
    std::vector<Entry> m_upgraders;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
