#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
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
    std::shared_ptr<LogMappers::IUpgradeLogMapper> LockUpgradeLogMapper() const;
    void WriteRecords(const std::string& starSchema, const std::string& readSchema,
                      const std::string& version, const std::string& code);

    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::weak_ptr<LogMappers::IUpgradeLogMapper> m_upgradeLogMapper;
    std::weak_ptr<Brix::Common::Database::IETLClientsMapper> m_etlClientsMapper;
    std::weak_ptr<Brix::Common::Database::IETLLogMapper> m_etlLogMapper;
    std::shared_ptr<LogMappers::CLogDataUpgrader> m_dataUpgrader;
    DatabaseType m_databaseType;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
