#pragma once

#include <memory>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The key/value access mapper (MapperType::KeyValueAccessMapper): keeps the engine and the pool for the
/// readers of tbl_key_value_pairs.
class CKeyValueAccessMapper : public Brix::Common::Database::IMapper
{
public:
    CKeyValueAccessMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
        : m_type(static_cast<std::int32_t>(type)), m_pool(std::move(pool))
    {
    }

    std::int32_t GetMapperType() override
    {
        return static_cast<std::int32_t>(Brix::Common::Database::MapperType::KeyValueAccessMapper);
    }
    std::int32_t GetDatabaseType() const { return m_type; }
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& GetPool() const { return m_pool; }

private:
    std::int32_t m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
