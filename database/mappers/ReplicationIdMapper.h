#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/StaticObjectChangeListener.h"
#include "database/mappers/interfaces/ReplicationIdMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The replication identifiers of the agents over tbl_replication_id_list
/// (see IReplicationIdMapper). The memory state is loaded on first use and
/// after a failed flush; Flush writes only what changed, in batches of 50
/// rows. Forgets the identifier of a computer whose removal is recorded.
class CReplicationIdMapper : public Brix::Common::Database::IReplicationIdMapper,
                             public IStaticObjectChangeListener
{
public:
    CReplicationIdMapper(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                         std::int32_t databaseType);

    std::int32_t GetMapperType() override;
    void SetReplicationId(const std::string& agentUuid, std::int64_t id) override;
    std::int64_t GetReplicationId(const std::string& agentUuid) override;
    void RemoveReplicationId(const std::string& agentUuid) override;
    FlushResult Flush() override;
    void Invalidate() override;
    /// A computer (type 11) removed (operation 3 or 10) loses its identifier;
    /// every other change is ignored.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;

private:
    void LazyLoad();
    std::string Statement(const char* mssql, const char* mysql, const char* error) const;

    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::mutex m_mutex;
    bool m_reload = true;
    std::int32_t m_type;
    std::map<std::string, std::int64_t> m_current;
    std::set<std::string> m_persisted;
    std::set<std::string> m_dirty;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
