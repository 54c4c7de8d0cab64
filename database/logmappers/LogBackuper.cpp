/*
 * Saves the rows of changed log types as compressed blocks in one table and gives them back by log
 * type and ascending id. The constructor probes for the table and creates it if needed, which the
 * other operations on it rely on. BackupOldLogs pulls rows from the mapper, packs them into a
 * block in memory and inserts each full block, committing in portions. ReadOldLogsSizes lists
 * stored sizes and ids without the data, ReadOldLogs leaves the reading to a background thread,
 * and DropBackupTable removes the table.
 */
#include "database/logmappers/LogBackuper.h"

#include <spdlog/spdlog.h>

#include <boost/algorithm/string/replace.hpp>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/BackupPhaseTimers.h"
#include "database/logmappers/LogBackupBlock.h"
#include "database/logmappers/LogBackupReader.h"
#include "database/logs/CompressedBlob.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/transactions/Transaction.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

// Both create texts test for the table themselves, so running one against an existing table
// changes nothing. The index on logType and id serves the block query, which filters on one
// logType and walks the ids upwards.
constexpr const char* kCreateSqlServer =
    "\nIF object_id('dbo.%1%', 'U') is null\nBEGIN\n    CREATE TABLE [dbo].[%1%](\n\t[id] [bigint] NOT NULL "
    "IDENTITY(1,1),\n\t[logType] [int] NULL,\n    [logSize] [bigint] NOT NULL,\n\t[logData] [varbinary](max) "
    "NOT "
    "NULL,\n    PRIMARY KEY ( id ));\n    CREATE NONCLUSTERED INDEX i1 on [dbo].[%1%] (logType, id)\nEND\n";
// LONGBLOB: a block that does not compress is stored a little larger than
// the largest block, past what a MEDIUMBLOB holds.
constexpr const char* kCreateMySql =
    "CREATE TABLE IF NOT EXISTS %1% (\nid BIGINT NOT NULL AUTO_INCREMENT,\nlogType int NOT NULL,\nlogSize "
    "BIGINT,\nlogData LONGBLOB,\nPRIMARY KEY (id),\nINDEX i1 (logType, id)\n) ENGINE = InnoDB DEFAULT "
    "CHARSET = "
    "utf8mb4;";
// The two probes report a missing table differently: this one returns a row holding NULL, the
// MySQL one returns no row. The constructor handles both.
constexpr const char* kProbeSqlServer = "SELECT object_id('dbo.%1%', 'U');";
constexpr const char* kProbeMySql =
    "\n            SELECT 1\n            FROM information_schema.tables\n            WHERE table_schema = "
    "DATABASE()\n                AND table_name = '%1%'\n            LIMIT 1;\n";

// Replaces every occurrence, as the SQL Server create text names the table three times.
std::string WithTable(const char* text, const std::string& table)
{
    return boost::algorithm::replace_all_copy(std::string(text), "%1%", table);
}

// Compresses the block into one table row through the open insert and
// empties it; returns the stored length.
std::uint64_t WriteBlock(COtlNocommitLobStream& insert, std::int32_t logType, CLogBackupBlock& block)
{
    // The values go in the order of :p0, :p1 and :p2; logSize gets the compressed length, the same
    // figure that counts towards the batch limit. An empty block is written like any other.
    const std::string stored = Brix::Common::Logs::CompressBlob(block.GetBytes());
    insert << static_cast<int>(logType) << static_cast<long long>(stored.size()) << stored;
    block.Clear();
    return stored.size();
}

// The symbol data of a row; a row without symbols keeps an empty container.
std::string SymbolData(const IUpgradeLogMapper::LogRow& row)
{
    static const Brix::Common::Logs::CSymbolContainer kEmpty;
    const auto& symbols =
        row.symbols ? *row.symbols : static_cast<const Brix::Common::Logs::ISymbolContainer&>(kEmpty);
    return symbols.ToBinary(symbols.GetBinarySize());
}

// The size list's query, reading into `rows`.
void SetUpSizeQuery(BackupBlockQuery<CLogBackuper::LimitRow>& query, const std::string& table,
                    std::int64_t limit, std::vector<CLogBackuper::LimitRow>& rows)
{
    using Creator = QueryObjects::BasicVectorCreator<CLogBackuper::LimitRow>;
    // The creator adds its elements to rows, so rows has to outlive the fetch. Only size and id
    // are selected, which leaves the block data in the database.
    SetUpBackupBlockQuery(query, table, limit);
    query.SetRowCreator(Creator::Make(rows));
    query.AddSelectToFunc<long long>(
        "A.logSize", Creator::GetMemberGetterAndCast<long long>(&CLogBackuper::LimitRow::logSize));
    query.AddSelectToFunc<long long>("A.id",
                                     Creator::GetMemberGetterAndCast<long long>(&CLogBackuper::LimitRow::id));
}

}  // namespace

std::string CLogBackuper::CreateTableSql(DatabaseType databaseType, const std::string& table)
{
    switch (databaseType)
    {
        case DatabaseType::MySQL:
            return WithTable(kCreateMySql, table);
        case DatabaseType::MSSQL:
            return WithTable(kCreateSqlServer, table);
    }
    throw std::runtime_error("Unknown db");
}

std::string CLogBackuper::ProbeTableSql(DatabaseType databaseType, const std::string& table)
{
    switch (databaseType)
    {
        case DatabaseType::MySQL:
            return WithTable(kProbeMySql, table);
        case DatabaseType::MSSQL:
            return WithTable(kProbeSqlServer, table);
    }
    throw std::runtime_error("Unknown db");
}

CLogBackuper::CLogBackuper(std::shared_ptr<Brix::Database::Common::IConnectionPool> connectionPool,
                           DatabaseType databaseType)
    : m_connectionPool(std::move(connectionPool)),
      m_databaseType(databaseType),
      m_tableName("tbl_logbackup_prevlogs"),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
    // Both texts are built before the transaction opens, so an unknown database type throws
    // without taking a connection.
    const std::string probe = ProbeTableSql(m_databaseType, m_tableName);
    const std::string create = CreateTableSql(m_databaseType, m_tableName);
    m_maxBlockSize = m_databaseType == DatabaseType::MSSQL ? kMaxBlockSizeSqlServer : kMaxBlockSizeMySql;

    CTransaction transaction(m_connectionPool, "CLogBackuper::CLogBackuper");
    {
        // The inner scope closes the probe's stream before the create statement runs on the same
        // connection.
        COtlNocommitLobStream stream(1, probe.c_str(), transaction.GetConnection(), false, 32768);
        if (!stream.eof())
        {
            int value = 0;
            stream >> value;
            // A row alone is not enough, as SQL Server answers NULL for a missing table. The flag
            // keeps what was found before the create, so it stays false for a table made here.
            m_tableExisted = !stream.is_null();
        }
    }
    if (m_tableExisted)
        return;
    transaction.GetConnection().direct_exec(create.c_str());
    transaction.Commit();
}

void CLogBackuper::BackupOldLogs(const Brix::Common::Database::CStarSchemaComparison& comparison,
                                 std::uint64_t batchLimitBytes, IUpgradeLogMapper& mapper,
                                 const std::shared_ptr<IReadDataSchema>& oldDataSchema)
{
    const std::string insertSql =
        "INSERT INTO " + m_tableName +
        " (logType, logSize, logData) VALUES (:p0<int>, :p1<bigint>, :p2<raw_long>)";
    const auto maxBlockSize = static_cast<std::size_t>(m_maxBlockSize);
    // The largest value the insert takes: a full block that did not compress.
    const int maxStoredSize = static_cast<int>(CLogBackupBlock::MaxStoredSize(maxBlockSize));
    const auto openInsert = [&](CTransaction& transaction)
    {
        return std::make_unique<COtlNocommitLobStream>(1, insertSql.c_str(), transaction.GetConnection(),
                                                       false, maxStoredSize);
    };

    BackupPhaseTimers timers;
    {
        const auto total = timers.StartPhase("total time");
        for (const std::int32_t logType : comparison.changedLogTypes)
        {
            const std::string name = Brix::Common::Logs::GetLogTypeName(logType);
            m_logger->info("Going to backup log type: {}", name);
            CLogBackupBlock block(maxBlockSize);
            auto pump = mapper.ReadAllData(-1, logType, oldDataSchema);
            const auto writing = timers.StartPhase("writing to backup");

            const std::string transactionName = "CLogBackuper::BackupOldLogs for " + name;
            auto transaction = std::make_unique<CTransaction>(m_connectionPool, transactionName);
            // Declared after the transaction so that, when an exception unwinds, the stream is
            // destroyed before the transaction whose connection it uses.
            auto insert = openInsert(*transaction);
            std::uint64_t transactionBytes = 0;
            std::vector<IUpgradeLogMapper::LogRow> rows;
            bool last = false;
            while (!last)
            {
                // The call that reports the end may still bring rows, so they are processed before
                // last is tested.
                last = pump(rows);
                for (const auto& row : rows)
                {
                    const std::string data = SymbolData(row);
                    if (block.Fits(data.size()))
                    {
                        block.Append(row.sequenceNo, row.keyframeNo, data);
                        continue;
                    }
                    // The record does not fit into what is left, so the current block is written
                    // and emptied first. The record then opens the new block or, if it is too
                    // large even for an empty one, is skipped.
                    transactionBytes += WriteBlock(*insert, logType, block);
                    if (!block.FitsEmpty(data.size()))
                    {
                        m_logger->warn(
                            "A log was skipped because it did not fit into MySQL buffer of logType: {}",
                            name);
                        continue;
                    }
                    block.Append(row.sequenceNo, row.keyframeNo, data);
                    // Tested only after a block was written. With a limit of 10,000,000 and stored
                    // blocks of 6,000,000 bytes, the first leaves the transaction open and the
                    // second, at 12,000,000, commits it. The record just appended is only in
                    // memory, so it goes into a later transaction with its block.
                    if (transactionBytes > batchLimitBytes)
                    {
                        // The committed transaction gives its connection back
                        // before the next one takes one.
                        insert.reset();
                        transaction->Commit();
                        // Assigning a new transaction without this reset would construct it before
                        // destroying the old one, and so hold both for a moment.
                        transaction.reset();
                        transaction = std::make_unique<CTransaction>(m_connectionPool, transactionName);
                        insert = openInsert(*transaction);
                        transactionBytes = 0;
                    }
                }
                rows.clear();
            }
            // Holds the records appended since the last write; a type without rows still gets one
            // table row, with an empty block.
            WriteBlock(*insert, logType, block);
            insert.reset();
            transaction->Commit();
            m_logger->info("Backup of log type {} done", name);
        }
    }
    m_logger->info("{}", timers.Summary());
}

std::string CLogBackuper::ReadOldLogsSizesSql(DatabaseType databaseType, const std::string& table,
                                              std::int64_t limit)
{
    std::vector<LimitRow> unused;
    BackupBlockQuery<LimitRow> query;
    SetUpSizeQuery(query, table, limit, unused);
    return query.GetSql(databaseType);
}

std::vector<std::pair<std::int64_t, std::int64_t>> CLogBackuper::ReadOldLogsSizes(std::int32_t logType,
                                                                                  std::int64_t offset,
                                                                                  std::int64_t limit)
{
    std::vector<LimitRow> rows;
    BackupBlockQuery<LimitRow> query;
    SetUpSizeQuery(query, m_tableName, limit, rows);
    CTransaction transaction(m_connectionPool, "CLogBackuper::ReadOldLogsSizes");
    {
        auto stream = OpenBackupBlockQuery(transaction, query.GetSql(m_databaseType), logType, offset);
        query.Fetch(*stream);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
    sizes.reserve(rows.size());
    // The pair puts the size first and the id second; the id of the last pair is the offset for
    // reading on.
    for (const auto& row : rows)
        sizes.emplace_back(row.logSize, row.id);
    return sizes;
}

Brix::Common::Database::BackupReader CLogBackuper::ReadOldLogs(std::int32_t logType, std::int64_t offset,
                                                               std::int64_t limit)
{
    return StartBackupReading(m_connectionPool, m_databaseType, m_tableName, logType, offset, limit);
}

void CLogBackuper::DropBackupTable()
{
    CTransaction transaction(m_connectionPool, "CLogBackuper::DropBackupTable");
    // Only the constructor creates the table, so a later backup needs a new CLogBackuper, and
    // BackupTableExisted keeps its old answer.
    transaction.GetConnection().direct_exec(("DROP TABLE " + m_tableName).c_str());
    transaction.Commit();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
