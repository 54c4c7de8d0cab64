#pragma once

#include <memory>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The key/value store over tbl_key_value_pairs: one transaction per call,
/// repeated after a deadlock; no state beyond the engine and the pool.
class CKeyValueAccessMapper : public Brix::Common::Database::IKeyValueAccessMapper
{
public:
    CKeyValueAccessMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);

    std::int32_t GetMapperType() override;
    std::string GetValue(const std::string& key) override;
    void SetValue(const std::string& key, const std::string& value) override;

    std::int32_t GetDatabaseType() const { return m_type; }
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& GetPool() const { return m_pool; }

private:
    std::int32_t m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
