#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <boost/container_hash/hash.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index_container.hpp>
#include <boost/smart_ptr/owner_less.hpp>
#include <boost/unordered_map.hpp>
#include <boost/unordered_set.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/replication/StaticObjectChangeEntry.h"
#include "database/replication/interfaces/ReplicationCacheObject.h"

namespace Brix::Common::Kernel
{
class IConfigEngineModuleResource;
}

namespace Brix::Common::Replication
{
class CTransactionRecord;
}

namespace Brix::Database::Common
{

/// The server's in-memory picture of every replicated static object in its
/// newest committed version: which objects a computer must hold, which object
/// carries an identity hash, and the deletions and computer-to-group
/// hierarchy that keep a late change from bringing back an older state.
/// Every container allocates through the account given to the constructor.
///
/// The cache has no lock: its owner runs the changing operations exclusively
/// and the queries (GetPeerObjects, GetObjectByIdentityHash, GetAllObjects,
/// GetTypeCounts, IsReplicatedType) under a shared lock.
class CReplicationStaticObjectsCache
    : public Brix::Common::Library::AllocationManager::CAllocatorRegisterer<CReplicationStaticObjectsCache>
{
public:
    using Account = Brix::Common::Library::AllocationManager::CAllocationAccount;
    template <class T>
    using Allocator = Brix::Common::Library::AllocationManager::CCountingAllocator<T>;
    using ObjectPtr = boost::shared_ptr<IReplicationCacheObject>;
    using RecordPtr = std::shared_ptr<Brix::Common::Replication::CTransactionRecord>;
    using RecordList = std::list<RecordPtr>;
    using TypeCounts = std::map<std::int32_t, std::int64_t, std::less<std::int32_t>,
                                Allocator<std::pair<const std::int32_t, std::int64_t>>>;
    using ConfigEngine = std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource>;

    /// A new empty cache whose own size is counted on the account.
    static boost::shared_ptr<CReplicationStaticObjectsCache> Create(Account* account,
                                                                    const ConfigEngine& configEngine);

    CReplicationStaticObjectsCache(Account* account, ConfigEngine configEngine);

    void SetReplicateAllTypes(bool replicateAllTypes) { m_replicateAllTypes = replicateAllTypes; }
    /// Whether objects of the type are cached.
    bool IsReplicatedType(std::int32_t type) const;

    /// Builds the object of the entry's change from `data` and inserts it
    /// unless a newer change of its UUID is known. Computer and policy data of
    /// another message class throw std::bad_cast before anything changes; a
    /// failing policy preparation leaves the previous version in place.
    void AddOrUpdateObject(const CStaticObjectChangeEntry& entry, const google::protobuf::Message& data);
    /// Drops the object of the entry's UUID and records the deletion, unless a
    /// newer change of the UUID is known.
    void RemoveObject(const CStaticObjectChangeEntry& entry);

    /// The records of the objects that the computer must hold: the
    /// assignments of the computer, its groups and their dynamic groups, their
    /// dependencies (each once) and the objects every computer receives.
    /// Throws std::runtime_error when a dependency is not cached.
    boost::shared_ptr<RecordList> GetPeerObjects(const boost::uuids::uuid& computer) const;
    /// Throws CReplicationNotFoundException for a hash no object has.
    ObjectPtr GetObjectByIdentityHash(const std::string& hash) const;
    boost::shared_ptr<RecordList> GetAllObjects() const;
    const TypeCounts& GetTypeCounts() const { return m_typeCounts; }

private:
    struct UuidKey
    {
        using result_type = boost::uuids::uuid;
        const result_type& operator()(const ObjectPtr& object) const;
    };
    struct HashKey
    {
        using result_type = std::string_view;
        result_type operator()(const ObjectPtr& object) const;
    };
    struct BytesHash
    {
        std::size_t operator()(std::string_view bytes) const
        {
            return boost::hash_range(bytes.begin(), bytes.end());
        }
    };
    using UuidHash = boost::hash<boost::uuids::uuid>;
    using ObjectIndex = boost::multi_index_container<
        ObjectPtr,
        boost::multi_index::indexed_by<boost::multi_index::hashed_unique<UuidKey, UuidHash>,
                                       boost::multi_index::hashed_unique<HashKey, BytesHash>>,
        Allocator<ObjectPtr>>;
    using ObjectSet = std::set<ObjectPtr, boost::owner_less<ObjectPtr>, Allocator<ObjectPtr>>;
    template <class Value>
    using UuidMap =
        boost::unordered_map<boost::uuids::uuid, Value, UuidHash, std::equal_to<boost::uuids::uuid>,
                             Allocator<std::pair<const boost::uuids::uuid, Value>>>;
    using UuidMultiMap =
        boost::unordered_multimap<boost::uuids::uuid, boost::uuids::uuid, UuidHash,
                                  std::equal_to<boost::uuids::uuid>,
                                  Allocator<std::pair<const boost::uuids::uuid, boost::uuids::uuid>>>;
    using UuidSet = boost::unordered_set<boost::uuids::uuid, UuidHash, std::equal_to<boost::uuids::uuid>,
                                         Allocator<boost::uuids::uuid>>;
    struct ComputerHierarchy
    {
        boost::uuids::uuid computer;
        boost::uuids::uuid parent;
        std::int64_t transactionId;
    };

    void InsertObject(const ObjectPtr& object);
    void DropObject(const boost::uuids::uuid& uuid);
    bool IsTransactionAcceptable(const boost::uuids::uuid& uuid, std::int64_t transactionId) const;
    void UpdateComputerHierarchy(const boost::uuids::uuid& computer, const boost::uuids::uuid& parent,
                                 std::int64_t transactionId);
    void GetPeerTargets(const boost::uuids::uuid& computer, UuidSet& targets) const;
    void AddToTarget(const boost::uuids::uuid& target, const ObjectPtr& object);
    void RemoveFromTarget(const boost::uuids::uuid& target, const ObjectPtr& object);

    Account* m_account;
    ObjectIndex m_objects;
    UuidMap<std::int64_t> m_deletions;
    ObjectIndex m_broadcast;
    UuidMap<ObjectSet> m_targets;
    UuidMap<boost::uuids::uuid> m_groupParents;
    UuidMultiMap m_dynamicGroups;
    TypeCounts m_typeCounts;
    UuidMap<ComputerHierarchy> m_computers;
    bool m_replicateAllTypes = false;
    ConfigEngine m_configEngine;
};

}  // namespace Brix::Database::Common
