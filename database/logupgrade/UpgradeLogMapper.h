#pragma once

#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/logupgrade/interfaces/UpgradeLogMapper.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The log-upgrade mapper (MapperType::UpgradeLogMapper) as the set-up uses
/// it: the built-in star-schema document and the models of documents; the
/// backup holds nothing and the data schema is kept as its text.
class CUpgradeLogMapper : public Brix::Common::Database::IMapper, public IUpgradeLogMapper
{
public:
    CUpgradeLogMapper(DatabaseType databaseType,
                      std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);

    std::int32_t GetMapperType() override;
    std::shared_ptr<Brix::Common::Database::IStarSchema> GetStarSchema(const std::string& document) override;
    std::shared_ptr<Brix::Common::Database::IStarSchema> GetProgramStarSchema() override;
    std::string GetProgramStarSchemaDocument() override;
    std::shared_ptr<ILogBackup> CreateLogBackup() override;
    std::shared_ptr<IReadDataSchema> GetDataSchema() override;

private:
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
