#pragma once

// The log upgrade mapper as its users see it: the log row, the read data
// schema whose select objects read the stored logs, the star schemas, the
// log backup and the reads.

#include <boost/function.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/logs/SymbolContainer.h"
#include "database/odbc/OtlResultMode.h"
#include "database/starschema/interfaces/StarSchema.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransaction;
class COtlNocommitLobStream;
}  // namespace Brix::Database::Common::DAL::OdbcOtl

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

class CSelectObjectSerializable;

class IUpgradeLogMapper
{
public:
    /// One row of a log table: its symbols and the keys read beside them.
    struct LogRow
    {
        explicit LogRow(std::shared_ptr<Brix::Common::Logs::ISymbolContainer> container)
            : symbols(std::move(container))
        {
        }

        std::shared_ptr<Brix::Common::Logs::ISymbolContainer> symbols;
        /// Sum of the lengths of the columns read as lengths.
        std::int64_t length = 0;
        std::int64_t sequenceNo = 0;
        /// The change sequence number.
        std::int64_t primaryKey = 0;
        std::int64_t keyframeNo = -1;
    };

    /// A select object and the stream opened on its text.
    using SelectAndStream =
        std::pair<std::shared_ptr<CSelectObjectSerializable>, std::shared_ptr<COtlNocommitLobStream>>;

    /// How the logs stored under one star schema are read: per log type, a
    /// select object whose ReadRow appends a row to the given vector, with
    /// its stream open on the transaction's connection. A log type without
    /// a select throws "Cannot find ... for logtype: " and the number.
    class IReadDataSchema
    {
    public:
        using SelectAndStream = IUpgradeLogMapper::SelectAndStream;
        using LogRow = IUpgradeLogMapper::LogRow;

        virtual ~IReadDataSchema() = default;

        /// The read select's stream with its result as `mode` says: a
        /// streamed one keeps client memory bounded, but nothing else may run
        /// on the transaction's connection until the stream is read to its
        /// end or closed. `from` and `to` fill the select's ":p1" and ":p2":
        /// the generated selects read the rows above key `from` in key
        /// order, at most `to` of them.
        virtual SelectAndStream GetReadSelectObject(CTransaction& transaction, std::int32_t logType,
                                                    std::int64_t from, std::int64_t to,
                                                    std::vector<LogRow>& rows, otl_result_mode mode) = 0;
        /// The read select with its result cached on the client.
        SelectAndStream GetReadSelectObject(CTransaction& transaction, std::int32_t logType,
                                            std::int64_t from, std::int64_t to, std::vector<LogRow>& rows)
        {
            return GetReadSelectObject(transaction, logType, from, to, rows, otl_result_mode::cached);
        }
        virtual SelectAndStream GetReadRowLengthSelectObject(CTransaction& transaction, std::int32_t logType,
                                                             std::int64_t from, std::int64_t to,
                                                             std::vector<LogRow>& rows) = 0;
        virtual SelectAndStream GetReadByPrimarySelectObject(CTransaction& transaction, std::int32_t logType,
                                                             std::int64_t primaryKey,
                                                             std::vector<LogRow>& rows) = 0;
        virtual SelectAndStream GetReadStateByUuidSelectObject(CTransaction& transaction,
                                                               std::int32_t logType, const std::string& uuid,
                                                               std::vector<LogRow>& rows) = 0;
        virtual SelectAndStream GetTopOffsetSelectObject(CTransaction& transaction, std::int32_t logType,
                                                         std::vector<LogRow>& rows) = 0;
        virtual std::string ToText() const = 0;
        /// A data schema of the same kind built from such a text.
        virtual std::shared_ptr<IReadDataSchema> FromText(const std::string& text) const = 0;
    };

    using IStarSchema = Brix::Common::Database::IStarSchema;

    /// The backup of the logs of changed log types, in its own table.
    class ILogBackup : public Brix::Common::Database::ILogBackup
    {
    public:
        /// Whether the backup table existed when this object was made.
        virtual bool BackupTableExisted() const = 0;
        /// Copies every stored log of the comparison's changed log types,
        /// read through the mapper with oldDataSchema, into the backup
        /// table; a transaction ends once its stored bytes pass
        /// batchLimitBytes.
        virtual void BackupOldLogs(const Brix::Common::Database::CStarSchemaComparison& comparison,
                                   std::uint64_t batchLimitBytes, IUpgradeLogMapper& mapper,
                                   const std::shared_ptr<IReadDataSchema>& oldDataSchema) = 0;
        /// (stored size, id) of each block of the log type with an id above
        /// `offset`, in ascending id, at most `limit` of them.
        virtual std::vector<std::pair<std::int64_t, std::int64_t>> ReadOldLogsSizes(std::int32_t logType,
                                                                                    std::int64_t offset,
                                                                                    std::int64_t limit) = 0;
        /// The backed-up rows of the blocks that ReadOldLogsSizes lists, in
        /// the order in which they were backed up, read on a thread of its
        /// own. The reader throws the reading's failure; dropping its last
        /// copy stops the reading and waits for its thread.
        virtual Brix::Common::Database::BackupReader ReadOldLogs(std::int32_t logType, std::int64_t offset,
                                                                 std::int64_t limit) = 0;
        virtual void DropBackupTable() = 0;
    };

    /// Replaces the vector's contents with the next rows; true once the
    /// reader has delivered its last rows. Throws the reader's failure.
    using RowPump = boost::function<bool(std::vector<LogRow>&)>;

    /// A star schema over a stored star-schema document.
    virtual std::shared_ptr<IStarSchema> CreateStarSchema(const std::string& document) = 0;
    /// The star schema of the program's own document.
    virtual std::shared_ptr<IStarSchema> CreateCurrentStarSchema() = 0;
    /// A new backup object; creates the backup table when it is missing.
    virtual std::shared_ptr<ILogBackup> CreateLogBackup() = 0;
    virtual ~IUpgradeLogMapper() = default;
    virtual std::vector<LogRow> ReadData(std::int64_t from, std::int64_t to, std::int32_t logType,
                                         const std::shared_ptr<IReadDataSchema>& readSchema) = 0;
    /// Reads every row of the log type above `from` on a thread of its own.
    virtual RowPump ReadAllData(std::int64_t from, std::int32_t logType,
                                const std::shared_ptr<IReadDataSchema>& readSchema) = 0;
    virtual std::vector<LogRow> ReadRowDataLengths(std::int64_t from, std::int64_t to, std::int32_t logType,
                                                   const std::shared_ptr<IReadDataSchema>& readSchema) = 0;
    /// The read data schema of the program's own star schema.
    virtual std::shared_ptr<IReadDataSchema> GetReadDataSchema() = 0;
    virtual std::int64_t GetTopOffset(std::int32_t logType) = 0;
};

using IReadDataSchema = IUpgradeLogMapper::IReadDataSchema;
using LogRow = IUpgradeLogMapper::LogRow;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
