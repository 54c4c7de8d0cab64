/*
 * Brings the database objects of the program up to its level at start. The stored records (star
 * schema, read schema, version and routine code) are compared with what the program carries, and
 * the outcome is a first installation, nothing to do, a rebuild of the routines, or a full
 * upgrade. A full upgrade backs up the old logs, replaces the tables and feeds the backup through
 * the ETL mappers into the new ones. The records are written near the end, so an attempt that
 * fails earlier is recognised and repeated at the next start. A backup status kept in the database
 * tells a complete backup from an interrupted one.
 */
#include "database/setup/upgrade/DBSetupperBase.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "DataDefinition/Logs/LogType.sym.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/etl/interfaces/ETLMappers.h"
#include "database/logmappers/interfaces/UpgradeLogMapper.h"
#include "database/logs/CompressedBlob.h"
#include "database/logupgrade/LogDataUpgrader.h"
#include "database/logupgrade/interfaces/LogUpgradeFuncs.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/starschema/ExistingTables.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/transactions/Transaction.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Brix::Common::Database::CStarSchemaComparison;

namespace
{
constexpr const char* kTransactionName = "CDBSetupperBase::PerformUpgradeIfNecessary";
constexpr const char* kLog = "CDBSetupperBase::PerformUpgradeIfNecessary: ";
// Found in place of a version, this value asks for a rebuild of routines and views on a clean
// installation.
constexpr const char* kRepairMark = "repair_me";
// Stored while a backup is being taken and replaced by an empty text once it is complete.
constexpr const char* kBackupStarted = "STARTED";
// The star-schema document that set-ups stored before the server carried its
// reporting tables.
constexpr const char* kMinimalStarSchemaDocument = "{\"starschema\":{\"logtypes\":[]}}";
// 50 * 1024 * 1024 bytes. Both portion limits are compared with "greater than", so the row limit
// takes effect from 100000 rows on.
constexpr std::uint64_t kRecoveryPortionBytes = 52428800;
constexpr std::uint64_t kRecoveryPortionRows = 99999;

std::shared_ptr<spdlog::logger> Logger()
{
    return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Database);
}

template <class... Args>
void Info(spdlog::format_string_t<Args...> format, Args&&... args)
{
    // Without a logger the message is dropped; an upgrade must not depend on logging.
    if (auto logger = Logger())
        logger->info(format, std::forward<Args>(args)...);
}

std::string TableList(const std::vector<std::string>& tables)
{
    std::string text;
    // Each name brings its own leading space, so "tables:{}" reads well with names and also with
    // an empty list.
    for (const auto& table : tables)
        text += " " + table;
    return text;
}

bool IsMySql(DatabaseType type)
{
    return type == DatabaseType::MySQL;
}

// The exported configuration log, whose configuration value is kept compressed.
constexpr auto kExportedConfigurationLogType = static_cast<LogMappers::LogType>(101);
constexpr std::int32_t kExportedConfigurationDataVersion = 2;
constexpr std::int32_t kExportedConfigurationSymbol = 1892;

// Has the parameters that the registration asks for, though only the rows matter here. The rows
// are changed in place.
void CompressExportedConfiguration(
    std::shared_ptr<Brix::Database::Common::IConnectionPool>, DatabaseType, LogMappers::LogType,
    const std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>& rows)
{
    for (const auto& row : rows)
    {
        // Empty entries and rows without the value are left alone.
        if (!row || !row->Contains(kExportedConfigurationSymbol))
            continue;
        const std::string value = row->GetBlob(kExportedConfigurationSymbol);
        // The test keeps a value from being compressed twice if it already has the new form.
        if (!Brix::Common::Logs::IsCompressedBlob(value))
            row->SetBlob(kExportedConfigurationSymbol, Brix::Common::Logs::CompressBlob(value));
    }
}

}  // namespace

// The mappers are held weakly, so the setupper does not keep them alive. Each use has to lock them
// and deal with one that is gone.
CDBSetupperBase::CDBSetupperBase(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                 DatabaseType databaseType,
                                 std::weak_ptr<LogMappers::IUpgradeLogMapper> upgradeLogMapper,
                                 std::weak_ptr<Brix::Common::Database::IETLClientsMapper> etlClientsMapper,
                                 std::weak_ptr<Brix::Common::Database::IETLLogMapper> etlLogMapper,
                                 std::shared_ptr<LogMappers::CLogUpgradeFuncs> upgradeFuncs)
    : m_pool(std::move(pool)),
      m_upgradeLogMapper(std::move(upgradeLogMapper)),
      m_etlClientsMapper(std::move(etlClientsMapper)),
      m_etlLogMapper(std::move(etlLogMapper)),
      m_databaseType(databaseType),
      m_upgradeFuncs(std::move(upgradeFuncs))
{
}

LogMappers::CLogDataUpgrader& CDBSetupperBase::DataUpgrader()
{
    // Made on first use, not with the setupper: it reads its version record,
    // and a setupper also serves databases that are not installed yet.
    // The one data upgrade the setupper registers: data version 2 of the
    // exported configuration keeps its configuration value compressed.
    if (!m_dataUpgrader)
        m_dataUpgrader = std::make_shared<LogMappers::CLogDataUpgrader>(
            m_pool, m_databaseType,
            [](const LogMappers::UpgraderRegistrationCallback& add) {
                add(kExportedConfigurationLogType, &CompressExportedConfiguration,
                    kExportedConfigurationDataVersion);
            });
    return *m_dataUpgrader;
}

CDBSetupperBase::~CDBSetupperBase() = default;

std::int32_t CDBSetupperBase::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::DBSetupper);
}

std::string CDBSetupperBase::GetKeyValue(CTransaction& transaction, DatabaseType type, const std::string& key)
{
    return ReadKeyValue(transaction.GetConnection(), type, key);
}

// Writes inside the caller's transaction; without the caller's Commit() the value is lost.
void CDBSetupperBase::SetKeyValue(CTransaction& transaction, DatabaseType type, const std::string& key,
                                  const std::string& value)
{
    UpsertKeyValue(transaction.GetConnection(), type, key, value);
}

std::int32_t CDBSetupperBase::ReadDatabaseVersion(CTransaction& transaction)
{
    // Takes the newest version step that was finished. With id 1 finished and id 2 still without
    // process_finished, the version of id 1 counts.
    otl_nocommit_stream stream(
        1,
        "SELECT target_version FROM tbl_database_version where id=(SELECT max(id) FROM "
        "tbl_database_version where process_finished IS NOT NULL); ",
        transaction.GetConnection());
    // Stays 0 when no step was ever finished, which ReadStoredRecords() then treats like any other
    // version.
    int version = 0;
    if (!stream.eof())
        stream >> version;
    return version;
}

// The caller keeps the returned pointer for the whole upgrade, so the mapper cannot disappear
// halfway.
std::shared_ptr<LogMappers::IUpgradeLogMapper> CDBSetupperBase::LockUpgradeLogMapper() const
{
    auto mapper = m_upgradeLogMapper.lock();
    if (!mapper)
        throw std::runtime_error(
            "CDBSetupperBase::PerformUpgradeIfNecessary: The upgrade log mapper does not exist.");
    return mapper;
}

// All four records go into one transaction, because the next start compares them together: a new
// star schema beside an old routine code would describe a state that never existed.
void CDBSetupperBase::WriteRecords(const std::string& starSchema, const std::string& readSchema,
                                   const std::string& version, const std::string& code)
{
    CTransaction transaction(m_pool, kTransactionName);
    SetKeyValue(transaction, m_databaseType, "db_starschema", starSchema);
    SetKeyValue(transaction, m_databaseType, "db_readschema", readSchema);
    SetKeyValue(transaction, m_databaseType, "db_starschema_prevdb_version", version);
    SetKeyValue(transaction, m_databaseType, "db_schema_code", code);
    transaction.Commit();
}

// Reads everything the decision needs in one transaction, and raises before anything is changed if
// the base schema has the wrong version.
CDBSetupperBase::StoredRecords CDBSetupperBase::ReadStoredRecords()
{
    StoredRecords records;
    CTransaction transaction(m_pool, kTransactionName);
    records.starSchema = GetKeyValue(transaction, m_databaseType, "db_starschema");
    records.readSchema = GetKeyValue(transaction, m_databaseType, "db_readschema");
    records.version = GetKeyValue(transaction, m_databaseType, "db_starschema_prevdb_version");
    records.backupStatus = GetKeyValue(transaction, m_databaseType, "db_upgrade_backup_status");
    records.code = GetKeyValue(transaction, m_databaseType, "db_schema_code");
    const std::int32_t version = ReadDatabaseVersion(transaction);
    // The versions must be equal; a database newer than the program is refused just like an older
    // one.
    if (version != GetDatabaseVersion())
    {
        Info("{}Database version mismatch, expected {} got {}", kLog, GetDatabaseVersion(), version);
        throw std::runtime_error("Database version mismatch, expected " +
                                 std::to_string(GetDatabaseVersion()) + " got " + std::to_string(version));
    }
    // Kept as text, the form in which the version record is stored, so the two can be compared
    // directly.
    records.databaseVersion = std::to_string(version);
    // Only read: the transaction ends without a commit.
    return records;
}

// Dropping and creating are separate steps. If creating fails, the caller does not reach its
// record writing, and the next start sees the old records and rebuilds again.
void CDBSetupperBase::RebuildRoutines()
{
    Info("{}Going to drop all routines and views and recreate.", kLog);
    DeleteAllProceduresViewsFunctions();
    CreateProceduresViewsFunctions();
    Info("{}Routines and views recreated.", kLog);
}

// Commits in its own transaction at once, so the status outlives a failure of the step that
// follows.
void CDBSetupperBase::SetBackupStatus(const std::string& status)
{
    CTransaction transaction(m_pool, kTransactionName);
    SetKeyValue(transaction, m_databaseType, "db_upgrade_backup_status", status);
    transaction.Commit();
}

// The backup is passed by reference because it may be replaced here; the caller goes on to read
// the logs from the new object.
void CDBSetupperBase::BackUpOldLogs(LogMappers::IUpgradeLogMapper& upgradeLogMapper,
                                    std::shared_ptr<LogMappers::IUpgradeLogMapper::ILogBackup>& backup,
                                    const std::shared_ptr<LogMappers::IReadDataSchema>& oldDataSchema,
                                    const CStarSchemaComparison& comparison)
{
    if (backup->BackupTableExisted())
    {
        // An interrupted backup is taken again from the start.
        backup->DropBackupTable();
        backup = upgradeLogMapper.CreateLogBackup();
    }
    // 16 MiB (16 * 1024 * 1024) for MySQL and 100 MiB for the other engine.
    const std::uint64_t batchLimit = IsMySql(m_databaseType) ? 16777216 : 104857600;
    Info("{}Going to back up old logs.", kLog);
    // The order matters: the mark is set before the first row is copied and cleared after the
    // last. A start that finds a backup table and STARTED knows that the copy is incomplete.
    SetBackupStatus(kBackupStarted);
    backup->BackupOldLogs(comparison, batchLimit, upgradeLogMapper, oldDataSchema);
    Info("{}Old logs are backed up.", kLog);
    SetBackupStatus("");
}

// Routines and views go first and come back last, so none of them exists while the tables beneath
// are exchanged. The old tables are kept out of it when a repeated attempt works from an earlier
// backup.
void CDBSetupperBase::ReplaceTables(Brix::Common::Database::IStarSchema& oldSchema,
                                    Brix::Common::Database::IStarSchema& newSchema,
                                    const CStarSchemaComparison& comparison, bool destroyOldTables)
{
    DeleteAllProceduresViewsFunctions();
    Info("{}Old routines and views are deleted.", kLog);
    if (destroyOldTables)
    {
        Info("{}Going to destroy tables:{}", kLog, TableList(comparison.tablesToDestroy));
        oldSchema.DestroyTables(comparison.tablesToDestroy);
        Info("{}Old tables destroyed.", kLog);
    }
    Info("{}Going to create tables:{}", kLog, TableList(comparison.tablesToCreate));
    // With false some indices are left out; ReprocessLogs() adds them after the logs are loaded.
    newSchema.CreateTables(comparison.tablesToCreate, false);
    Info("{}Tables created without some indices.", kLog);
    Info("{}Going to create routines and views.", kLog);
    CreateProceduresViewsFunctions();
    Info("{}Routines and views created.", kLog);
}

// Fills the new tables. Static objects are updated before the logs are processed, and the
// remaining indices follow after the load, so that they need not be maintained for each inserted
// row.
void CDBSetupperBase::ReprocessLogs(const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
                                    const std::shared_ptr<LogMappers::IUpgradeLogMapper::ILogBackup>& backup,
                                    Brix::Common::Database::IStarSchema& newSchema,
                                    const CStarSchemaComparison& comparison)
{
    Info("{}Going to update all static objects", kLog);
    const auto etlClients = m_etlClientsMapper.lock();
    // EnsureEtlMappersExist() has looked already, but holds no reference, so the mapper may have
    // gone since.
    if (!etlClients)
        throw std::runtime_error(
            "CDBSetupperBase::PerformUpgradeIfNecessary: The ETL clients mapper does not exist.");
    etlClients->SetTranslator(translator);
    etlClients->UpdateAll();
    Info("{}Static objects updated.", kLog);

    Info("{}Going to ETL process backed up logs", kLog);
    // Only log types whose layout comparison reports as changed are read back from the backup.
    for (const std::int32_t logType : comparison.changedLogTypes)
    {
        const auto type = static_cast<Brix::Common::DataDefinition::Logs::LogType>(logType);
        const std::string name = Brix::Common::DataDefinition::Logs::LogType_Name(type);
        Info("{}Processing log in ETL:{}", kLog, name);
        RecoverFromBackup(type, translator, backup, kRecoveryPortionBytes);
        Info("{}Processing finnished of log in ETL:{}", kLog, name);
    }
    // Called once, after the last log type, since RecoverFromBackup() still upgrades rows through
    // the same object.
    DataUpgrader().FinalizeUpgrades();
    Info("{}Going to create the rest indices", kLog);
    newSchema.CreateIndices(comparison.tablesToCreate);
    Info("{}Indices created", kLog);
    RunEtlMuteUpgradeOnce();
}

// The stored key makes this a one-time step: when it has any value, the method returns and the
// transaction ends without a commit.
void CDBSetupperBase::RunEtlMuteUpgradeOnce()
{
    CTransaction transaction(m_pool, kTransactionName);
    if (!GetKeyValue(transaction, m_databaseType, "etl_mute_version").empty())
        return;
    const std::string call = GetProcedureCallSql(m_databaseType, "usp_etl_mute_upgrade", "");
    transaction.GetConnection().direct_exec(call.c_str());
    // Set in the same transaction as the call, so a failing procedure leaves no mark and is tried
    // again at the next upgrade.
    SetKeyValue(transaction, m_databaseType, "etl_mute_version", "set");
    transaction.Commit();
}

// Chooses the path from the stored records: no star schema means a clean installation, the minimal
// document means that only tables are missing, equal records mean nothing to do. Otherwise either
// the routines alone are rebuilt or the tables are replaced as well. Any step may raise, which
// ends the attempt with the old records in place.
void CDBSetupperBase::PerformUpgradeIfNecessary(
    const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator)
{
    const auto upgradeLogMapper = LockUpgradeLogMapper();
    const auto newSchema = upgradeLogMapper->CreateCurrentStarSchema();
    const std::string code = GetSchemaCode();
    Info("{}Checking if ETL DB is required", kLog);
    // Raises on a wrong base-schema version, before any table or routine is touched.
    const StoredRecords records = ReadStoredRecords();
    // Called at the end of each path that changes something. The records state that the work is
    // done, so they must not be written earlier.
    const auto writeRecords = [&]
    {
        WriteRecords(LogMappers::GetStarSchemaDocument(), upgradeLogMapper->GetReadDataSchema()->ToText(),
                     records.databaseVersion, code);
    };

    if (records.starSchema.empty())
    {
        Info("{}Clean installation", kLog);
        // Normally a clean installation only needs its records; the mark says that the routines
        // cannot be relied on.
        if (records.version == kRepairMark)
        {
            Info(
                "{}Clean installation with repair before startup! Views and procedures might be missing so "
                "rebuilding",
                kLog);
            RebuildRoutines();
        }
        writeRecords();
        return;
    }

    if (records.starSchema == kMinimalStarSchemaDocument)
    {
        // Set up before the server carried its star schema: the database has
        // no log tables that could hold logs, so they are made as on a new one.
        Info("{}Clean installation of the star schema", kLog);
        CreateMissingTables(*newSchema);
        writeRecords();
        return;
    }

    // The stored document describes the tables as they were last recorded, which makes the
    // comparison possible without inspecting the tables themselves.
    const auto oldSchema = upgradeLogMapper->CreateStarSchema(records.starSchema);
    const auto comparison = newSchema->Compare(*oldSchema);
    const bool upgradeRequired = comparison.staticObjectsChanged || comparison.logsChanged;
    // Code, version and schema must all agree. If only the routine code differs, upgradeRequired
    // is false and the path below rebuilds the routines without touching a table.
    if (records.code == code && records.version == records.databaseVersion && !upgradeRequired)
    {
        Info("{}Starschema is same. No ETL upgrade required.", kLog);
        return;
    }
    // Comes before the backup and any drop, because a missing mapper would otherwise show up only
    // after the old tables are gone.
    if (upgradeRequired)
        EnsureEtlMappersExist();

    auto backup = upgradeLogMapper->CreateLogBackup();
    if (!upgradeRequired)
        RebuildRoutines();
    else
    {
        Info("{}ETL upgrade required.", kLog);
        // The old logs were written with the old layout, so they need the read schema stored along
        // with them, not the current one.
        const auto oldDataSchema = upgradeLogMapper->GetReadDataSchema()->FromText(records.readSchema);
        // A backup table left by an attempt that finished its backup and
        // failed later holds the old logs: only the new tables it made go.
        const bool previousFailure = backup->BackupTableExisted() && records.backupStatus != kBackupStarted;
        // For example, a backup table with an empty status means that the copy was finished and is
        // used again, while the same table with STARTED is dropped and taken anew by
        // BackUpOldLogs().
        if (previousFailure)
        {
            Info("{}Going to destroy tables because of previous fail:{}", kLog,
                 TableList(comparison.tablesToCreate));
            newSchema->DestroyTables(comparison.tablesToCreate);
        }
        else
            BackUpOldLogs(*upgradeLogMapper, backup, oldDataSchema, comparison);
        // After a previous failure the old tables are not destroyed again.
        ReplaceTables(*oldSchema, *newSchema, comparison, !previousFailure);
        ReprocessLogs(translator, backup, *newSchema, comparison);
    }
    writeRecords();
    // Goes last: until the records are committed, the backup table is what a repeated attempt
    // recovers the logs from.
    backup->DropBackupTable();
    Info("{}Finished successfully.", kLog);
}

// Creates only tables the database lacks, so an attempt that stopped halfway can be repeated.
void CDBSetupperBase::CreateMissingTables(Brix::Common::Database::IStarSchema& schema)
{
    std::vector<std::string> missing;
    {
        // The block ends this read-only transaction before the schema starts to create tables.
        CTransaction transaction(m_pool, kTransactionName);
        missing = LogMappers::ListMissingTables(transaction.GetConnection(), m_databaseType,
                                                schema.GetTableNames());
    }
    Info("{}Going to create tables:{}", kLog, TableList(missing));
    // Unlike in ReplaceTables() the flag is true, as no CreateIndices() call follows on this path.
    schema.CreateTables(missing, true);
    Info("{}Tables created.", kLog);
}

// Only checks: the locks are released at once, so later steps test the mappers again when they use
// them.
void CDBSetupperBase::EnsureEtlMappersExist() const
{
    // The backed-up logs are carried over to the new tables by both ETL
    // mappers: without either, the old tables are left as they are.
    const auto stop = [](const std::string& what)
    {
        const std::string text = kLog + what + " Nothing was changed.";
        Info("{}", text);
        throw std::runtime_error(text);
    };
    if (!m_etlClientsMapper.lock())
        stop("The ETL clients mapper does not exist.");
    if (!m_etlLogMapper.lock())
        stop("The ETL log mapper does not exist.");
}

// Reads the backup of one log type batch by batch, upgrades the rows and passes them to the ETL
// mapper in portions, which limits how much is held in memory. A failure in any portion is raised
// to the caller.
void CDBSetupperBase::RecoverFromBackup(Brix::Common::DataDefinition::Logs::LogType logType,
                                        const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
                                        const std::shared_ptr<Brix::Common::Database::ILogBackup>& backup,
                                        std::uint64_t byteLimit)
{
    // The interface accepts the general backup type, but reading needs the log backup. An empty
    // pointer or another type gives null here and raises.
    const auto logBackup = std::dynamic_pointer_cast<LogMappers::IUpgradeLogMapper::ILogBackup>(backup);
    if (!logBackup)
        throw std::runtime_error("CDBSetupperBase::RecoverFromBackup: The backup is not a log backup.");
    // Each call of the reader fills the rows and reports their size in bytes and whether it was
    // the last batch.
    auto reader = logBackup->ReadOldLogs(logType, -1, 100000000000LL);

    Brix::Common::Database::SerializedRowsByLogType pending;
    std::uint64_t rowCount = 0;
    std::uint64_t byteCount = 0;
    // Passes on what has been collected and resets the rows and both counters together; a counter
    // left standing would trigger the next portion too early.
    const auto handOver = [&]
    {
        const auto etl = m_etlLogMapper.lock();
        if (!etl)
            throw std::runtime_error(
                "CDBSetupperBase::RecoverFromBackup: The ETL log mapper does not exist.");
        // Restored logs were stored before: no duplicate filtering, and the
        // plug-ins are told that a backup is being restored.
        etl->ProcessETLData(pending, translator, Brix::Common::Database::ETLProcessOptions{false, true});
        pending.clear();
        rowCount = 0;
        byteCount = 0;
    };
    for (;;)
    {
        std::vector<Brix::Common::Database::CBackedUpRow> rows;
        const auto batch = reader(rows);
        // An empty batch does not mean the end; only the flag does.
        if (rows.empty())
        {
            if (batch.last)
                break;
            continue;
        }
        // Has to run before the loop below, which copies each record into the form that is handed
        // over.
        DataUpgrader().UpgradeLogs(logType, rows);
        rowCount += rows.size();
        auto& list = pending[logType];
        for (const auto& row : rows)
        {
            Brix::Common::Database::CSerializedRow serialized;
            serialized.data = row.record;
            // Sequence and key frame number travel with the record, so the restored row keeps its
            // identity from the backup.
            serialized.metadata = std::make_shared<Brix::Common::Logs::CMetadata>(logType, row.sequenceNumber,
                                                                                  row.keyFrameNumber);
            list.push_back(std::move(serialized));
        }
        byteCount += batch.bytes;
        // Tested after a whole batch, so a portion may exceed the limit. With batches of 16 MiB
        // and a limit of 50 MiB, three make 48 MiB and wait, and the fourth brings 64 MiB and
        // hands over.
        if (byteCount > byteLimit || rowCount > kRecoveryPortionRows)
        {
            Info("DBSetupperBase: RecoverFromBackup: ProcessETL processing rows: {} in serialized bytes: {}",
                 rowCount, byteCount);
            handOver();
        }
        if (batch.last)
            break;
    }
    // Passes on the remainder that stayed below the limits. Right after a hand-over the count is
    // 0, which avoids a call without rows.
    if (byteCount != 0)
        handOver();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
