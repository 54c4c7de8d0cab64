/*
 * Turns requests for stored logs into selects obtained from a read data schema and runs them on
 * pooled connections. The direct reads share one pattern: open a transaction, let the schema bind
 * a select to a local row vector, drain the stream, then return or convert the rows. The
 * transaction has to come first because the stream runs on its connection. Reading a whole log
 * type is handed to a row pump instead, and star schemas and backups are created with the same
 * pool and database type.
 */
#include "database/logmappers/UpgradeLogMapper.h"

#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/LogBackuper.h"
#include "database/logmappers/LogRowPump.h"
#include "database/logmappers/SelectObjectSerializable.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

// Reads the select's rows into `rows`: all of them, or at most one.
void ReadSelect(const IUpgradeLogMapper::SelectAndStream& selected, bool atMostOne)
{
    // The select already knows its target vector, given when the schema made it, so the vector
    // does not appear here and must outlive this call.
    auto& [select, stream] = selected;
    // Testing for the end before reading covers an empty result: no row is read and the vector
    // stays as it was.
    while (!stream->eof())
    {
        select->ReadRow(*stream);
        if (atMostOne)
            break;
    }
}

}  // namespace

CUpgradeLogMapper::CUpgradeLogMapper(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                     DatabaseType type, std::shared_ptr<IReadDataSchema> schema)
    : connectionPool(std::move(pool)), databaseType(type), readDataSchema(std::move(schema))
{
}

std::shared_ptr<IUpgradeLogMapper::IStarSchema> CUpgradeLogMapper::CreateStarSchema(
    const std::string& document)
{
    return std::make_shared<CStarSchema>(databaseType, connectionPool, document);
}

std::shared_ptr<IUpgradeLogMapper::IStarSchema> CUpgradeLogMapper::CreateCurrentStarSchema()
{
    return CreateStarSchema(GetStarSchemaDocument());
}

std::shared_ptr<IUpgradeLogMapper::ILogBackup> CUpgradeLogMapper::CreateLogBackup()
{
    return std::make_shared<CLogBackuper>(connectionPool, databaseType);
}

// In the generated selects `to` is a row limit, not an upper key: from 100 and to 50 reads up to
// 50 rows with keys above 100, which may well go beyond 150. The select and stream pair is a
// temporary that goes at the end of its statement, before the transaction declared above it.
std::vector<LogRow> CUpgradeLogMapper::ReadData(std::int64_t from, std::int64_t to, std::int32_t logType,
                                                const std::shared_ptr<IReadDataSchema>& readSchema)
{
    CTransaction transaction(connectionPool, "CUpgradeLogMapper::ReadData");
    std::vector<LogRow> rows;
    ReadSelect(readSchema->GetReadSelectObject(transaction, logType, from, to, rows), false);
    return rows;
}

// Opens no transaction here, since one local to this method would end on return while the pump
// still has rows to deliver. The pump gets the pool itself, along with a new queue for each call,
// so two pumps never share rows.
IUpgradeLogMapper::RowPump CUpgradeLogMapper::ReadAllData(std::int64_t from, std::int32_t logType,
                                                          const std::shared_ptr<IReadDataSchema>& readSchema)
{
    return StartRowPump(connectionPool, logType, from, readSchema,
                        std::make_shared<LogRowStream>(kRowPumpQueueBytes, kRowPumpQueueRows));
}

// Follows ReadData but uses the row length select, whose rows carry the summed column lengths in
// `length`. A caller can therefore judge sizes before it fetches the data.
std::vector<LogRow> CUpgradeLogMapper::ReadRowDataLengths(std::int64_t from, std::int64_t to,
                                                          std::int32_t logType,
                                                          const std::shared_ptr<IReadDataSchema>& readSchema)
{
    CTransaction transaction(connectionPool, "CUpgradeLogMapper::ReadRowDataLengths");
    std::vector<LogRow> rows;
    ReadSelect(readSchema->GetReadRowLengthSelectObject(transaction, logType, from, to, rows), false);
    return rows;
}

std::shared_ptr<IReadDataSchema> CUpgradeLogMapper::GetReadDataSchema()
{
    return readDataSchema;
}

// Returns 0 when the select yields no row, so an empty log gives the same result as a top key of
// 0. Only the first row counts, which leaves it to the schema's select to put the wanted key
// first.
std::int64_t CUpgradeLogMapper::GetTopOffset(std::int32_t logType)
{
    const auto schema = GetReadDataSchema();
    CTransaction transaction(connectionPool, "CUpgradeLogMapper::GetTopOffset");
    std::vector<LogRow> rows;
    ReadSelect(schema->GetTopOffsetSelectObject(transaction, logType, rows), true);
    return rows.empty() ? 0 : rows.front().primaryKey;
}

// Unlike GetTopOffset, a missing row is an error here, because no metadata could be built for it.
// The metadata combines the caller's log type with the sequence number from the row.
std::pair<std::shared_ptr<Brix::Common::Logs::CMetadata>,
          std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>
CUpgradeLogMapper::FetchLogByPrimary(std::int64_t primaryKey, std::int32_t logType)
{
    CTransaction transaction(connectionPool, "CLogMapper::FetchLogByPrimary");
    std::vector<LogRow> rows;
    ReadSelect(readDataSchema->GetReadByPrimarySelectObject(transaction, logType, primaryKey, rows), true);
    if (rows.empty())
        throw std::out_of_range("The message with the specified id does not exist");
    // The symbol container is shared, not copied, so it stays alive after the local vector is
    // destroyed.
    return {std::make_shared<Brix::Common::Logs::CMetadata>(logType, rows.front().sequenceNo),
            rows.front().symbols};
}

std::int32_t CUpgradeLogMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::UpgradeLogMapper);
}

// Returns the state as one row per record read, in reading order. An unknown uuid gives a state
// without rows, not an exception.
std::shared_ptr<Brix::Common::Logs::IMultiSymbolContainer> CUpgradeLogMapper::GetStateByUUID(
    std::int32_t logType, const Brix::Common::DataDefinition::Common::Uuid& uuid)
{
    // Checked before a connection is taken, so a log type without delta symbols fails without
    // touching the database.
    if (!Brix::Common::Logs::GetLogTypeRegistry().GetBySymbolType(logType).IsDeltaSymbolType(logType))
        throw std::runtime_error("CLogMapper::GetStateByUUID: state is available only for delta logs");
    const auto schema = GetReadDataSchema();
    CTransaction transaction(connectionPool, "CLogMapper::GetStateByUUID");
    std::vector<LogRow> rows;
    ReadSelect(schema->GetReadStateByUuidSelectObject(transaction, logType, uuid.uuid(), rows), false);
    auto state = std::make_shared<Brix::Common::Logs::CMultiSymbolContainer>();
    for (const auto& row : rows)
        state->AddRow(row.symbols);
    return state;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
