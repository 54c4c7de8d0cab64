#pragma once

// What the database set-up uses of the log star schema: comparing two star
// schemas, creating and destroying their tables, and the backup of old logs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/logs/SymbolContainer.h"

namespace Brix::Common::Database
{

/// How one star schema differs from another. Every list is empty and both
/// flags are false when the two documents are equal as a whole.
struct CStarSchemaComparison
{
    std::vector<std::int32_t> changedLogTypes;
    std::vector<std::int32_t> changedStaticObjectTypes;
    std::vector<std::string> tablesToCreate;   ///< tables of the compared (new) schema
    std::vector<std::string> tablesToDestroy;  ///< tables of the other (stored) schema
    bool logsChanged = false;
    bool staticObjectsChanged = false;
};

class IStarSchema
{
public:
    virtual ~IStarSchema() = default;

    /// The names of the schema's tables, in ascending byte order.
    virtual std::vector<std::string> GetTableNames() const = 0;
    /// This schema compared with the other one.
    virtual CStarSchemaComparison Compare(const IStarSchema& other) const = 0;
    virtual void DestroyTables(const std::vector<std::string>& tables) = 0;
    virtual void CreateTables(const std::vector<std::string>& tables, bool createAllIndices) = 0;
    virtual void CreateIndices(const std::vector<std::string>& tables) = 0;
};

/// The backup of old logs during a star-schema upgrade, as the setupper's
/// interface passes it on.
class ILogBackup
{
public:
    virtual ~ILogBackup() = default;
};

/// One backed-up log.
struct CBackedUpRow
{
    std::shared_ptr<Brix::Common::Logs::ISymbolContainer> record;
    std::int64_t sequenceNumber = 0;
    std::int64_t keyFrameNumber = 0;
};

/// What one reader call delivered: the rows' size in the backup and whether
/// it was the last batch.
struct CBackupBatch
{
    std::uint64_t bytes = 0;
    bool last = true;
};

using BackupReader = std::function<CBackupBatch(std::vector<CBackedUpRow>&)>;

}  // namespace Brix::Common::Database
