#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"

namespace Brix::Common::Database
{
class IUuidToIdMapper;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Reads the current key frame of every status log type of one source from
/// tbl_log_kf_per_source, which the status plans keep. Keeps no state; any
/// thread may call it.
class CKeyframeNumbers
{
public:
    /// `resolver` turns the source's uuid into its object id (the static
    /// object ids).
    CKeyframeNumbers(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                     std::shared_ptr<Brix::Common::Database::IUuidToIdMapper> resolver);

    /// Log type to key frame number, ordered by log type; empty for a source
    /// without stored key frames. The resolver's errors (an invalid uuid
    /// text) leave before any transaction; database errors leave unconverted.
    std::map<std::int32_t, std::int64_t> GetKeyframeNumbers(const std::string& sourceUuid);

    /// The statement, with the table name of the database type.
    static std::string StatementText(DatabaseType type);

private:
    DatabaseType m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<Brix::Common::Database::IUuidToIdMapper> m_resolver;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
