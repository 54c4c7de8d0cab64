#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/etl/mappers/interfaces/LogProcessingMapper.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Answers which cloud-sandbox analyses are stored for a set of file hashes,
/// from the status table of the analyses. Any database type other than MySQL
/// takes the SQL Server text.
class CLogProcessingMapper : public Brix::Common::Database::ILogProcessingMapper
{
public:
    /// Throws the logging system's error when it is not running.
    CLogProcessingMapper(DatabaseType databaseType,
                         std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);
    ~CLogProcessingMapper() override;

    std::int32_t GetMapperType() override;
    /// The list is emptied at the start of every attempt, so a repeated
    /// attempt returns each row once.
    void ReadAnalyses(const std::vector<std::string>& hashes,
                      std::vector<Brix::Common::Database::AnalysisRecord>& analyses) override;

    /// The statement with one numbered text placeholder per hash.
    std::string BuildStatement(std::size_t hashes) const;

private:
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
