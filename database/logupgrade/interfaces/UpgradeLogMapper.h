#pragma once

// What the database set-up uses of the log schema upgrade: the log-upgrade
// mapper with its star schemas, backup and data schema, the registry of
// row functions and the log data upgrader.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/types/Mapper.h"
#include "database/starschema/interfaces/StarSchema.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// How logs stored under a star schema are read; written and read as text.
class IReadDataSchema
{
public:
    virtual ~IReadDataSchema() = default;

    virtual std::string ToText() const = 0;
    /// A data schema of the same kind built from such a text.
    virtual std::shared_ptr<IReadDataSchema> FromText(const std::string& text) const = 0;
};

class IUpgradeLogMapper
{
public:
    /// The backup of the logs of changed log types, in its own table.
    class ILogBackup : public Brix::Common::Database::ILogBackup
    {
    public:
        /// Whether the backup table existed when this object was made.
        virtual bool BackupTableExisted() const = 0;
        virtual void BackupOldLogs(const Brix::Common::Database::CStarSchemaComparison& comparison,
                                   std::uint64_t batchLimitBytes, IUpgradeLogMapper& mapper,
                                   const std::shared_ptr<IReadDataSchema>& oldDataSchema) = 0;
        virtual Brix::Common::Database::BackupReader ReadOldLogs(std::int32_t logType,
                                                                 std::int64_t lowerBound,
                                                                 std::int64_t upperBound) = 0;
        virtual void DropBackupTable() = 0;
    };

    virtual ~IUpgradeLogMapper() = default;

    virtual std::shared_ptr<Brix::Common::Database::IStarSchema> GetStarSchema(
        const std::string& document) = 0;
    /// The star schema of the program's own document.
    virtual std::shared_ptr<Brix::Common::Database::IStarSchema> GetProgramStarSchema() = 0;
    /// The text of the program's own star-schema document.
    virtual std::string GetProgramStarSchemaDocument() = 0;
    /// A new backup object; creates the backup table when it is missing.
    virtual std::shared_ptr<ILogBackup> CreateLogBackup() = 0;
    virtual std::shared_ptr<IReadDataSchema> GetDataSchema() = 0;
};

/// One row upgrade step: applied to the rows of a log type in place.
using LogUpgradeRowFunction = std::function<void(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool, std::int32_t databaseType,
    std::int32_t logType, std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>& rows)>;

/// The registry of log-upgrade row functions that the builder hands every
/// setupper; empty at construction.
class CLogUpgradeFuncs
{
public:
    std::map<std::int32_t, LogUpgradeRowFunction> functions;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
