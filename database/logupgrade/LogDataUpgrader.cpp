/*
 * Decides which log upgraders still have to run and applies them to records in memory.
 * Construction reads the recorded version, collects the registered upgraders, sorts them by
 * version and drops those at or below the recorded one. UpgradeLogs then walks the remainder for
 * one log type, and FinalizeUpgrades stores the highest registered version so that a later
 * construction skips them. Finalizing belongs after all batches, since it records the version
 * whether or not any upgrader ran.
 */
#include "database/logupgrade/LogDataUpgrader.h"

#include <algorithm>
#include <boost/bind/bind.hpp>
#include <boost/lexical_cast.hpp>
#include <stdexcept>
#include <string>

#include "database/mappers/KeyValuePairs.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{
constexpr const char* kVersionKey = "CLogDataUpgrader_version";

// Every engine value other than MySQL takes the SQL Server statements.
DatabaseType StatementDialect(DatabaseType type)
{
    return type == DatabaseType::MySQL ? DatabaseType::MySQL : DatabaseType::MSSQL;
}

// An empty text is version 0; anything else must be an optionally signed
// decimal number of the 32-bit range (boost::bad_lexical_cast otherwise).
std::int32_t ParseVersion(const std::string& text)
{
    return text.empty() ? 0 : boost::lexical_cast<std::int32_t>(text);
}
}  // namespace

CLogDataUpgrader::CLogDataUpgrader(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                   DatabaseType databaseType, const UpgraderRegistration& registration)
    : m_connectionPool(std::move(pool)), m_databaseType(databaseType)
{
    // Declared outside the block so that the text outlives the transaction, which ends before any
    // registration code runs.
    std::string stored;
    {
        CTransaction transaction(m_connectionPool, "CLogDataUpgrader");
        stored = ReadKeyValue(transaction.GetConnection(), StatementDialect(m_databaseType), kVersionKey);
        // Only read: the transaction rolls back.
    }
    // Parsed before registration, so an unreadable version fails the construction without the
    // registration function being called.
    const std::int32_t storedVersion = ParseVersion(stored);

    {
        // The callback holds a plain pointer to this object, and entries are sorted and filtered
        // only after registration returns. It must therefore be used during that call and not be
        // kept for later.
        const UpgraderRegistrationCallback callback =
            boost::bind(&CLogDataUpgrader::RegisterUpgrader, this, boost::placeholders::_1,
                        boost::placeholders::_2, boost::placeholders::_3);
        registration(callback);
    }

    std::sort(m_upgraders.begin(), m_upgraders.end(),
              [](const Entry& a, const Entry& b) { return std::get<1>(a) < std::get<1>(b); });
    // Equal versions are neighbours once sorted. The check spans all log types and comes before
    // the filter, so two upgraders of version 3 are refused even when 10 is recorded.
    const auto duplicate =
        std::adjacent_find(m_upgraders.begin(), m_upgraders.end(),
                           [](const Entry& a, const Entry& b) { return std::get<1>(a) == std::get<1>(b); });
    if (duplicate != m_upgraders.end())
        throw std::runtime_error(
            "CLogDataUpgrader::CLogDataUpgrader: Cannot have multiple upgraders with same version");
    // With 4 recorded, versions 3 and 5 shrink to 5. Erasing keeps the ascending order that
    // UpgradeLogs depends on.
    m_upgraders.erase(std::remove_if(m_upgraders.begin(), m_upgraders.end(),
                                     [&](const Entry& entry) { return std::get<1>(entry) <= storedVersion; }),
                      m_upgraders.end());
}

void CLogDataUpgrader::RegisterUpgrader(LogType logType, LogUpgradeFunction upgrader, std::int32_t version)
{
    if (version < 1)
        throw std::runtime_error("CLogDataUpgrader::RegisterUpgrader: Version must be greater than 0");
    m_upgraders.emplace_back(logType, version, std::move(upgrader));
    // Counts every registered upgrader, including those the constructor later drops as already
    // recorded.
    m_highestVersion = std::max(m_highestVersion, version);
}

void CLogDataUpgrader::UpgradeLogs(LogType logType,
                                   const std::vector<Brix::Common::Database::CBackedUpRow>& rows) const
{
    // Copies the shared pointers and not the records, so the upgraders' changes show in the
    // caller's rows.
    std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>> containers;
    containers.reserve(rows.size());
    for (const auto& row : rows)
        containers.push_back(row.record);
    // An empty batch still calls the matching upgraders. An exception ends the walk and leaves the
    // changes of earlier upgraders in the records.
    for (const auto& [type, version, upgrader] : m_upgraders)
        if (type == logType)
            upgrader(m_connectionPool, m_databaseType, logType, containers);
}

void CLogDataUpgrader::FinalizeUpgrades()
{
    CTransaction transaction(m_connectionPool, "CLogDataUpgrader::FinalizeUpgrades");
    // Replaces the recorded value even when it is higher: 9 recorded with nothing registered
    // becomes 0. The pending list of this object stays as it was.
    UpsertKeyValue(transaction.GetConnection(), StatementDialect(m_databaseType), kVersionKey,
                   std::to_string(m_highestVersion));
    // Without the commit the transaction would roll back and the upgraders would be pending again
    // at the next construction.
    transaction.Commit();
}

std::vector<std::int32_t> CLogDataUpgrader::GetPendingVersions() const
{
    std::vector<std::int32_t> versions;
    for (const auto& entry : m_upgraders)
        versions.push_back(std::get<1>(entry));
    return versions;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
