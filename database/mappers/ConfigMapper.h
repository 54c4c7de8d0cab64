#pragma once

#include <memory>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/interfaces/ConfigMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Reads and writes the server's settings message under the key
/// "server_settings" of the key/value table; no state beyond the engine and
/// the pool.
class CConfigMapper : public Brix::Common::Database::IConfigMapper
{
public:
    CConfigMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);

    std::int32_t GetMapperType() override;
    std::shared_ptr<Brix::Common::DataDefinition::Settings::ServerSettings> GetServerSettings() override;
    void SetServerSettings(const Brix::Common::DataDefinition::Settings::ServerSettings& settings) override;

    /// The key under which the settings are stored.
    static constexpr const char* kKey = "server_settings";

private:
    DatabaseType m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
