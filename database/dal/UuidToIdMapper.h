#pragma once

#include <boost/pool/pool.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/interfaces/UuidToIdMapper.h"

class otl_connect;

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Maps uuids to ids with one stored procedure that takes a 16-byte uuid and
/// returns the id in the first column of its result (no row: id 0). Answers
/// are kept in a least-recently-used cache of at most `capacity` entries,
/// whose entries come from a pool of large blocks.
class CUuidToIdMapper : public Brix::Common::Database::IUuidToIdMapper
{
public:
    CUuidToIdMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                    std::int32_t capacity, const char* procedure);
    ~CUuidToIdMapper() override;
    CUuidToIdMapper(const CUuidToIdMapper&) = delete;
    CUuidToIdMapper& operator=(const CUuidToIdMapper&) = delete;

    std::uint64_t GetCacheSize() override;
    std::int32_t GetCacheCapacity() override { return m_capacity; }
    std::int32_t GetId(const std::string& uuid) override;
    std::map<std::string, int> GetIds(const std::set<std::string>& uuids) override;

    /// For callers inside their own transaction: a miss runs the procedure on
    /// `connection`, with no transaction, retry or commit of the mapper's own.
    std::int32_t GetIdOnConnection(const boost::uuids::uuid& uuid, otl_connect& connection);

private:
    struct Entry
    {
        boost::uuids::uuid uuid;
        std::int32_t id;
        std::list<Entry*>::iterator position;
    };

    void InternalGetIdFromDb(const boost::uuids::uuid& uuid, std::int32_t& id);
    void QueryIdFromDb(const boost::uuids::uuid& uuid, otl_connect& connection, std::int32_t& id);
    std::string CallSql() const;
    void AddToCache(const boost::uuids::uuid& uuid, std::int32_t id);
    void TrimCache();
    void TouchCacheEntry(Entry& entry);
    void ReleaseEntry(Entry* entry);

    DatabaseType m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    boost::pool<> m_entries;
    std::int32_t m_capacity;
    std::string m_procedure;
    std::map<boost::uuids::uuid, Entry*> m_index;
    std::list<Entry*> m_recency;
    std::mutex m_mutex;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
