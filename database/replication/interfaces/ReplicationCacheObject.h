#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/replication/CountingAllocator.h"

namespace google::protobuf
{
class Message;
}

namespace Brix::Common::Replication
{
class CTransactionRecord;
}

namespace Brix::Database::Common
{

/// One replicated static object as the replication cache keeps it: its
/// transaction record, its data serialized once, its identity hash as bytes,
/// and for objects that hang under another object that object's UUID and the
/// objects that must travel with it. Immutable after construction, so any
/// number of threads may read it.
class IReplicationCacheObject
    : public Brix::Common::Library::AllocationManager::CAllocatorRegisterer<IReplicationCacheObject>
{
public:
    using Uuids = std::vector<boost::uuids::uuid>;
    using Bytes = std::basic_string<char, std::char_traits<char>,
                                    Brix::Common::Library::AllocationManager::CCountingAllocator<char>>;

    using CAllocatorRegisterer::CAllocatorRegisterer;

    virtual const Brix::Common::Replication::CTransactionRecord& GetTransactionRecord() const = 0;
    /// The identity hash as raw bytes.
    virtual const Bytes& GetHash() const = 0;
    virtual std::int32_t GetObjectType() const = 0;
    virtual std::shared_ptr<Brix::Common::Replication::CTransactionRecord> GetTransactionRecordPtr()
        const = 0;
    /// Fills the message from the serialized data (partial parse).
    virtual bool ParseData(google::protobuf::Message& message) const = 0;
    /// Replaces the text's content with the serialized data.
    virtual void GetSerializedData(std::string& data) const = 0;
    /// The target of an assignment or the parent of a group; false, leaving
    /// `uuid` untouched, for objects of other kinds.
    virtual bool GetTargetUuid(boost::uuids::uuid& uuid) const = 0;

    /// Objects to deliver together with this one.
    const Uuids& GetDependencies() const { return m_dependencies; }

protected:
    Uuids m_dependencies;
};

}  // namespace Brix::Database::Common
