#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/logmappers/interfaces/UpgradeLogMapper.h"
#include "database/logupgrade/interfaces/LogUpgradeFuncs.h"
#include "database/setup/upgrade/DBSetupper.h"

namespace Brix::Common::Database
{
class IETLClientsMapper;
class IETLLogMapper;
}  // namespace Brix::Common::Database

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransaction;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{
class CLogDataUpgrader;
class CLogUpgradeFuncs;
class IUpgradeLogMapper;
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The engine-independent part of the database setupper: the upgrade flow,
/// the recovery of backed-up logs and the version records kept in
/// tbl_key_value_pairs. The engine classes supply the routine script and the
/// catalogue operations.
class CDBSetupperBase : public Brix::Common::Database::IDBSetupper
{
public:
    /// The required base-schema version of this program.
    static constexpr std::int32_t kDatabaseVersion = 13104;

    CDBSetupperBase(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, DatabaseType databaseType,
                    std::weak_ptr<LogMappers::IUpgradeLogMapper> upgradeLogMapper,
                    std::weak_ptr<Brix::Common::Database::IETLClientsMapper> etlClientsMapper,
                    std::weak_ptr<Brix::Common::Database::IETLLogMapper> etlLogMapper,
                    std::shared_ptr<LogMappers::CLogUpgradeFuncs> upgradeFuncs);
    ~CDBSetupperBase() override;

    std::int32_t GetMapperType() override;
    void PerformUpgradeIfNecessary(
        const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator) override;
    void RecoverFromBackup(Brix::Common::DataDefinition::Logs::LogType logType,
                           const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
                           const std::shared_ptr<Brix::Common::Database::ILogBackup>& backup,
                           std::uint64_t byteLimit) override;

    /// The value of a record; the empty text when there is none. Reads on the
    /// caller's transaction.
    static std::string GetKeyValue(CTransaction& transaction, DatabaseType type, const std::string& key);
    /// Writes a record (update when the key exists, insert otherwise). The
    /// caller commits.
    static void SetKeyValue(CTransaction& transaction, DatabaseType type, const std::string& key,
                            const std::string& value);
    /// The target version of the finished version row with the highest id;
    /// 0 when there is none.
    static std::int32_t ReadDatabaseVersion(CTransaction& transaction);

protected:
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& GetPool() const { return m_pool; }
    DatabaseType GetSetupperDatabaseType() const { return m_databaseType; }

private:
    /// The set-up records and the base-schema version as text, read in one
    /// transaction that is not committed.
    struct StoredRecords
    {
        std::string starSchema;
        std::string readSchema;
        std::string version;
        std::string backupStatus;
        std::string code;
        std::string databaseVersion;
    };

    std::shared_ptr<LogMappers::IUpgradeLogMapper> LockUpgradeLogMapper() const;
    /// The log data upgrader, made on first use.
    LogMappers::CLogDataUpgrader& DataUpgrader();
    /// Reads the records; throws "Database version mismatch, expected N got M"
    /// when the base schema is not the program's.
    StoredRecords ReadStoredRecords();
    /// Drops every routine and view and creates them again.
    void RebuildRoutines();
    void SetBackupStatus(const std::string& status);
    /// Backs the old logs up under oldDataSchema, dropping the table of an
    /// interrupted backup first; the backup status record is "STARTED" meanwhile.
    void BackUpOldLogs(LogMappers::IUpgradeLogMapper& upgradeLogMapper,
                       std::shared_ptr<LogMappers::IUpgradeLogMapper::ILogBackup>& backup,
                       const std::shared_ptr<LogMappers::IReadDataSchema>& oldDataSchema,
                       const Brix::Common::Database::CStarSchemaComparison& comparison);
    /// Replaces the routines and views, and the old log tables by the new ones
    /// without their late indices; the old tables stay when destroyOldTables is false.
    void ReplaceTables(Brix::Common::Database::IStarSchema& oldSchema,
                       Brix::Common::Database::IStarSchema& newSchema,
                       const Brix::Common::Database::CStarSchemaComparison& comparison,
                       bool destroyOldTables);
    /// Updates the static objects, reprocesses the backed-up logs of each
    /// changed log type, finishes the data upgrades and the indices.
    void ReprocessLogs(const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
                       const std::shared_ptr<LogMappers::IUpgradeLogMapper::ILogBackup>& backup,
                       Brix::Common::Database::IStarSchema& newSchema,
                       const Brix::Common::Database::CStarSchemaComparison& comparison);
    /// Creates, with their indices, the schema's tables that the database lacks.
    void CreateMissingTables(Brix::Common::Database::IStarSchema& schema);
    /// Stops the start (runtime error naming the missing mapper, nothing
    /// changed) when an ETL mapper that carries the backed-up logs over is
    /// missing.
    void EnsureEtlMappersExist() const;
    /// Runs usp_etl_mute_upgrade unless the record etl_mute_version says it ran.
    void RunEtlMuteUpgradeOnce();
    void WriteRecords(const std::string& starSchema, const std::string& readSchema,
                      const std::string& version, const std::string& code);

    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::weak_ptr<LogMappers::IUpgradeLogMapper> m_upgradeLogMapper;
    std::weak_ptr<Brix::Common::Database::IETLClientsMapper> m_etlClientsMapper;
    std::weak_ptr<Brix::Common::Database::IETLLogMapper> m_etlLogMapper;
    std::shared_ptr<LogMappers::CLogDataUpgrader> m_dataUpgrader;
    DatabaseType m_databaseType;
    std::shared_ptr<LogMappers::CLogUpgradeFuncs> m_upgradeFuncs;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
