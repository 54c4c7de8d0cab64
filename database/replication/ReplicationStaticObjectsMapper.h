#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/shared_ptr.hpp>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/StaticObjectChangeListener.h"
#include "database/mappers/interfaces/ReplicationStaticObjectsMapper.h"
#include "database/replication/StaticObjectChangeEntry.h"

namespace spdlog
{
class logger;
}

namespace Brix::Common::Kernel
{
class IConfigEngineModuleResource;
}

namespace Brix::Database::Common
{
class IConnectionPool;
class CReplicationStaticObjectsCache;
}  // namespace Brix::Database::Common

namespace Brix::Database::Common::DAL::OdbcOtl
{
class COtlNocommitLobStream;
class IAutomationReplicationLoader;
class IGroupsReplicationLoader;
class IPoliciesReplicationLoader;
class ISecurityReplicationLoader;
class IUsersReplicationLoader;
}  // namespace Brix::Database::Common::DAL::OdbcOtl

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CStaticObjectChangesMapper;

/// Keeps the replication cache in step with the database: builds it from the
/// table of static object changes and the stores' replication data, applies
/// every committed change of a replicated object, and answers the lookups.
/// One reader/writer lock guards the cache: rebuilds and applied changes take
/// it exclusively, lookups shared.
///
/// The stores read the objects' data through the loaders they register; a
/// kind whose loader is not registered yields no objects.
class CReplicationStaticObjectsMapper : public Brix::Common::Database::IReplicationStaticObjectsMapper,
                                        public IStaticObjectChangeListener
{
public:
    using ConfigEngine = std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource>;
    using Entries = std::vector<Brix::Database::Common::CStaticObjectChangeEntry>;

    /// Names the process-wide allocation account "Replication".
    CReplicationStaticObjectsMapper(DatabaseType type,
                                    std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                    CStaticObjectChangesMapper* staticObjectChangesMapper,
                                    std::shared_ptr<spdlog::logger> logger, ConfigEngine configEngine);
    ~CReplicationStaticObjectsMapper() override;

    std::int32_t GetMapperType() override;
    void GetStaticObject(
        const std::string& hash,
        Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& identification,
        Brix::Common::DataDefinition::StaticObject::StaticObjectStatus& status,
        Brix::Common::DataDefinition::StaticObject::StaticObjectReplication& replication,
        std::string& data) override;
    boost::shared_ptr<RecordList> GetAllObjects() override;
    boost::shared_ptr<RecordList> GetPeerObjects(const boost::uuids::uuid& computer) override;
    void ReplicateAllTypes() override;
    void RebuildStaticObjectsCache() override;

    /// Notes a change of a replicated object for the cache; the work applies
    /// it after its commit. Before the first rebuild nothing is noted: the
    /// rebuild reads every change.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;

    /// The stores' loaders; each replaces the one registered before.
    void SetLoader(std::shared_ptr<IAutomationReplicationLoader> loader);
    void SetLoader(std::shared_ptr<IGroupsReplicationLoader> loader);
    void SetLoader(std::shared_ptr<IPoliciesReplicationLoader> loader);
    void SetLoader(std::shared_ptr<ISecurityReplicationLoader> loader);
    void SetLoader(std::shared_ptr<IUsersReplicationLoader> loader);

private:
    class CReplicationChangesCallback;
    struct Loaders;

    Entries LoadStaticObjectsChanges(CTransactionWork& work);
    std::shared_ptr<const google::protobuf::Message> LoadSingleObject(
        const Loaders& loaders, CTransactionWork& work,
        const Brix::Common::Replication::CReplicationStaticObjectChange& change);
    void ApplyCommittedChanges(const Entries& entries);
    void ApplyChanges(const Entries& entries);
    void WriteStatistics();
    static std::shared_ptr<Brix::Common::Replication::CReplicationStaticObjectChange> ReadChangeRow(
        COtlNocommitLobStream& stream);
    static boost::posix_time::ptime ReadTimestamp(COtlNocommitLobStream& stream);
    Loaders CopyLoaders() const;
    template <class Loader>
    void StoreLoader(std::shared_ptr<Loader> Loaders::*member, std::shared_ptr<Loader> loader);

    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    CStaticObjectChangesMapper* m_staticObjectChangesMapper;
    std::shared_ptr<spdlog::logger> m_logger;
    ConfigEngine m_configEngine;
    boost::shared_ptr<Brix::Database::Common::CReplicationStaticObjectsCache> m_cache;
    std::shared_mutex m_cacheLock;
    std::atomic<bool> m_replicateAllTypes{false};
    mutable std::mutex m_loadersMutex;
    std::unique_ptr<Loaders> m_loaders;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
