#pragma once

#include <memory>

#include "database/dialect/DatabaseType.h"
#include "database/etl/mappers/interfaces/ETLMapper.h"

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

class CModuleFeatureToggling;

/// The common base of the ETL mappers that run one plan or procedure per
/// call: the database type, the shared connection pool, the shared feature
/// toggles and the "Database" logger. Never made alone; the derived class
/// gives the mapper type and the run. Touches no database when made.
class CETLMapper : public Brix::Common::Database::IETLMapper
{
public:
    /// Throws the logging system's error when it is not running.
    CETLMapper(DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
               std::shared_ptr<CModuleFeatureToggling> featureToggling);
    ~CETLMapper() override;
    CETLMapper(const CETLMapper&) = delete;
    CETLMapper& operator=(const CETLMapper&) = delete;

protected:
    DatabaseType GetDatabaseType() const { return m_databaseType; }
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& GetPool() const { return m_pool; }
    const std::shared_ptr<CModuleFeatureToggling>& GetFeatureToggling() const { return m_featureToggling; }
    const std::shared_ptr<spdlog::logger>& GetLogger() const { return m_logger; }

private:
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<CModuleFeatureToggling> m_featureToggling;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
