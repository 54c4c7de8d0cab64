#pragma once

#include <memory>
#include <string>

#include "database/logupgrade/interfaces/UpgradeLogMapper.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The log-upgrade mapper (MapperType::UpgradeLogMapper) of a program whose
/// star-schema document holds no log type: there are no log tables to
/// create, back up or migrate, and the data schema is kept as its text.
class CUpgradeLogMapper : public Brix::Common::Database::IMapper, public IUpgradeLogMapper
{
public:
    static const char* const kProgramStarSchemaDocument;

    std::int32_t GetMapperType() override;
    std::shared_ptr<Brix::Common::Database::IStarSchema> GetStarSchema(const std::string& document) override;
    std::shared_ptr<Brix::Common::Database::IStarSchema> GetProgramStarSchema() override;
    std::string GetProgramStarSchemaDocument() override;
    std::shared_ptr<ILogBackup> CreateLogBackup() override;
    std::shared_ptr<IReadDataSchema> GetDataSchema() override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
