#pragma once

#include <memory>
#include <string>

#include "database/logupgrade/UpgradeLogMapper.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The log-upgrade mapper (type 301) as far as the server's log model
/// reaches so far: the program's star-schema document holds no log type yet,
/// so there are no log tables to create, back up or migrate. The log star
/// schema and its upgrade replace it with the full mapper.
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
