#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/logmappers/interfaces/UpgradeLogMapper.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// Keeps the stored logs of changed log types in the table
/// tbl_logbackup_prevlogs while their tables are rebuilt: one row per
/// compressed block (CLogBackupBlock) of one log type, in reading order, so
/// that ascending id gives the logs back in the order they were read. The
/// table outlives restarts until DropBackupTable. Every operation runs in
/// transactions of its own on the pool; no state changes after
/// construction, and readings keep no reference to the store.
class CLogBackuper : public IUpgradeLogMapper::ILogBackup
{
public:
    /// One block of the size list.
    struct LimitRow
    {
        std::int64_t id = 0;
        std::int64_t logSize = 0;
    };

    /// The largest uncompressed block on each engine.
    static constexpr std::int64_t kMaxBlockSizeMySql = 16776192;
    static constexpr std::int64_t kMaxBlockSizeSqlServer = 33554432;

    /// Creates the backup table when it is missing. Throws "Unknown db" for
    /// another database type, before the database is touched.
    CLogBackuper(std::shared_ptr<Brix::Database::Common::IConnectionPool> connectionPool,
                 DatabaseType databaseType);

    /// Per changed log type: reads every row through the mapper's
    /// ReadAllData (offset -1, oldDataSchema) and writes it as blocks; a
    /// record whose symbol data cannot fit an empty block is skipped with a
    /// warning. A transaction is renewed after a block written in the middle
    /// of a type brings its stored bytes above batchLimitBytes; the last
    /// block of a type, written even when it holds no record, is committed
    /// with the type. Errors of the reading, the compression and the
    /// database pass to the caller; committed transactions stay.
    void BackupOldLogs(const Brix::Common::Database::CStarSchemaComparison& comparison,
                       std::uint64_t batchLimitBytes, IUpgradeLogMapper& mapper,
                       const std::shared_ptr<IReadDataSchema>& oldDataSchema) override;
    std::vector<std::pair<std::int64_t, std::int64_t>> ReadOldLogsSizes(std::int32_t logType,
                                                                        std::int64_t offset,
                                                                        std::int64_t limit) override;
    Brix::Common::Database::BackupReader ReadOldLogs(std::int32_t logType, std::int64_t offset,
                                                     std::int64_t limit) override;
    bool BackupTableExisted() const override { return m_tableExisted; }
    void DropBackupTable() override;

    std::int64_t GetMaxBlockSize() const { return m_maxBlockSize; }
    const std::string& GetTableName() const { return m_tableName; }
    /// The statements of the table: its create text and its existence probe.
    static std::string CreateTableSql(DatabaseType databaseType, const std::string& table);
    static std::string ProbeTableSql(DatabaseType databaseType, const std::string& table);
    /// The text of the size list's query.
    static std::string ReadOldLogsSizesSql(DatabaseType databaseType, const std::string& table,
                                           std::int64_t limit);

private:
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_connectionPool;
    DatabaseType m_databaseType;
    std::string m_tableName;
    bool m_tableExisted = false;
    std::shared_ptr<spdlog::logger> m_logger;
    std::int64_t m_maxBlockSize = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
