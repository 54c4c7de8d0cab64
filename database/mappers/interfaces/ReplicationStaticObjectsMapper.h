#pragma once

#include <list>
#include <memory>
#include <string>

#include "database/mappers/types/Mapper.h"

namespace boost
{
template <class T>
class shared_ptr;
namespace uuids
{
struct uuid;
}
}  // namespace boost

namespace Brix::Common::DataDefinition::StaticObject
{
class StaticObjectIdentification;
class StaticObjectStatus;
class StaticObjectReplication;
}  // namespace Brix::Common::DataDefinition::StaticObject

namespace Brix::Common::Replication
{
class CTransactionRecord;
}

namespace Brix::Common::Database
{

/// The replication store's view of the in-memory cache of replicated static
/// objects (mapper type 5). Every operation may run on any thread; lookups
/// run in parallel, a rebuild excludes them.
class IReplicationStaticObjectsMapper : public virtual IMapper
{
public:
    using RecordList = std::list<std::shared_ptr<Replication::CTransactionRecord>>;

    /// Identification, status, replication data and serialized data of the
    /// cached object with the identity hash (raw bytes). Throws
    /// CReplicationNotFoundException for a hash no object has.
    virtual void GetStaticObject(const std::string& hash,
                                 DataDefinition::StaticObject::StaticObjectIdentification& identification,
                                 DataDefinition::StaticObject::StaticObjectStatus& status,
                                 DataDefinition::StaticObject::StaticObjectReplication& replication,
                                 std::string& data) = 0;
    /// The records of every cached object.
    virtual boost::shared_ptr<RecordList> GetAllObjects() = 0;
    /// The records of the objects the computer must hold; a record may appear
    /// twice. Throws std::runtime_error when a dependency is not cached.
    virtual boost::shared_ptr<RecordList> GetPeerObjects(const boost::uuids::uuid& computer) = 0;
    /// Every type is cached from the next rebuild on.
    virtual void ReplicateAllTypes() = 0;
    /// Replaces the cache with one read from the database.
    virtual void RebuildStaticObjectsCache() = 0;
};

}  // namespace Brix::Common::Database
