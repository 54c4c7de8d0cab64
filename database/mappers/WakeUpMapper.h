#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Common::Database
{

/// The counters that number the wake-up messages, one per UUID.
class IWakeUpMapper : public virtual IMapper
{
public:
    /// Stores the counter of the UUID, creating its row when needed; commits.
    virtual void SetCounter(const std::string& uuid, std::int64_t counter) = 0;
    /// The stored counter, or -1 when the UUID has none.
    virtual std::int64_t GetCounter(const std::string& uuid) = 0;
};

}  // namespace Brix::Common::Database

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// Reads and writes tbl_wakeup through usp_wakeup_get and usp_wakeup_set,
/// each call in a transaction of its own. The UUID text is read as Boost's
/// string generator reads it; a malformed text is refused before anything
/// is sent.
class CWakeUpMapper : public Brix::Common::Database::IWakeUpMapper
{
public:
    CWakeUpMapper(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, DatabaseType type);

    std::int32_t GetMapperType() override;
    void SetCounter(const std::string& uuid, std::int64_t counter) override;
    std::int64_t GetCounter(const std::string& uuid) override;

private:
    DatabaseType m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
