#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/interfaces/ReplicationVersionManagerMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The replication identity and log filter through the replication routines
/// (see IReplicationVersionManagerMapper). The filter rows are kept under the
/// realm UUID, where SetLogFilter writes them and GetLogFilter reads them.
/// Locks are taken in the order log filter, realm UUID, local UUID.
class CReplicationVersionManagerMapper : public Brix::Common::Database::IReplicationVersionManagerMapper
{
public:
    CReplicationVersionManagerMapper(DatabaseType type,
                                     std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);

    std::int32_t GetMapperType() override;
    /// Throws "GetLocalUuid: there is no local server uuid available in
    /// database" when the table is empty.
    std::string GetLocalUuid() override;
    void SetLocalUuid(const std::string& uuid) override;
    std::string GetRealmUuid() override;
    /// Throws "GetLastTransactionID: there is no last transaction ID entry
    /// available" when the table is empty.
    std::int64_t GetLastTransactionID() override;
    /// The filter stored under the realm (the default filter when none is),
    /// read once and shared by every caller afterwards.
    std::shared_ptr<Brix::Common::Replication::CLogFilter> GetLogFilter(const std::string& source) override;
    /// Replaces every stored filter row by the filter's entries.
    void SetLogFilter(const std::string& source,
                      const Brix::Common::Replication::CLogFilter& filter) override;

private:
    DatabaseType m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::mutex m_localMutex;
    std::string m_localUuid;
    std::mutex m_realmMutex;
    std::string m_realmUuid;
    std::mutex m_filterMutex;
    std::shared_ptr<Brix::Common::Replication::CLogFilter> m_filter;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
