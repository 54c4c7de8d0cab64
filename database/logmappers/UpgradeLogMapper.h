#pragma once

#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/logmappers/interfaces/LogFetcherMapper.h"
#include "database/logmappers/interfaces/UpgradeLogMapper.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// Reads stored log rows through a read data schema, independent of the
/// layout of the log tables: for the log upgrade of the database set-up
/// (star schemas, log backup, every row of a log type on a thread of its
/// own) and for single logs of the data miners. Each read runs in a
/// transaction of its own that is never committed. No state changes after
/// construction; shared by all threads.
class CUpgradeLogMapper : public IUpgradeLogMapper,
                          public Brix::Common::Database::ILogFetcherMapper,
                          public Brix::Common::Database::IMapper
{
public:
    CUpgradeLogMapper(std::shared_ptr<Brix::Database::Common::IConnectionPool> connectionPool,
                      DatabaseType databaseType, std::shared_ptr<IReadDataSchema> readDataSchema);

    std::shared_ptr<IStarSchema> CreateStarSchema(const std::string& document) override;
    std::shared_ptr<IStarSchema> CreateCurrentStarSchema() override;
    std::shared_ptr<ILogBackup> CreateLogBackup() override;
    std::vector<LogRow> ReadData(std::int64_t from, std::int64_t to, std::int32_t logType,
                                 const std::shared_ptr<IReadDataSchema>& readSchema) override;
    RowPump ReadAllData(std::int64_t from, std::int32_t logType,
                        const std::shared_ptr<IReadDataSchema>& readSchema) override;
    std::vector<LogRow> ReadRowDataLengths(std::int64_t from, std::int64_t to, std::int32_t logType,
                                           const std::shared_ptr<IReadDataSchema>& readSchema) override;
    std::shared_ptr<IReadDataSchema> GetReadDataSchema() override;
    std::int64_t GetTopOffset(std::int32_t logType) override;

    std::pair<std::shared_ptr<Brix::Common::Logs::CMetadata>,
              std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>
    FetchLogByPrimary(std::int64_t primaryKey, std::int32_t logType) override;
    std::int32_t GetMapperType() override;
    std::shared_ptr<Brix::Common::Logs::IMultiSymbolContainer> GetStateByUUID(
        std::int32_t logType, const Brix::Common::DataDefinition::Common::Uuid& uuid) override;

private:
    std::shared_ptr<Brix::Database::Common::IConnectionPool> connectionPool;
    DatabaseType databaseType;
    std::shared_ptr<IReadDataSchema> readDataSchema;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
