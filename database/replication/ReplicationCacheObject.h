#pragma once

#include <boost/make_shared.hpp>

#include "database/replication/interfaces/ReplicationCacheObject.h"

namespace Brix::Common::Replication
{
class CTransactionRecord;
}

namespace Brix::Database::Common
{

/// The common part of every cache object: the shared transaction record, the
/// serialized data and the hash bytes, both counted on the account.
class CReplicationCacheObject : public IReplicationCacheObject
{
public:
    using RecordPtr = std::shared_ptr<Brix::Common::Replication::CTransactionRecord>;
    using Account = Brix::Common::Library::AllocationManager::CAllocationAccount;

    /// Serializes the data and decodes the record's hash text; a malformed
    /// hash text throws the CObjectHasher errors.
    CReplicationCacheObject(Account* account, const RecordPtr& record, const google::protobuf::Message& data);

    const Brix::Common::Replication::CTransactionRecord& GetTransactionRecord() const override
    {
        return *m_record;
    }
    const Bytes& GetHash() const override { return m_hash; }
    std::int32_t GetObjectType() const override;
    RecordPtr GetTransactionRecordPtr() const override { return m_record; }
    bool ParseData(google::protobuf::Message& message) const override;
    void GetSerializedData(std::string& data) const override;
    bool GetTargetUuid(boost::uuids::uuid&) const override { return false; }

private:
    RecordPtr m_record;
    Bytes m_data;
    Bytes m_hash;
};

/// The cache object of every kind without a target.
class CReplicationCacheObjectGeneric : public CReplicationCacheObject
{
public:
    using CReplicationCacheObject::CReplicationCacheObject;
};

/// A cache object that hangs under another object: the target of an
/// assignment or the parent of a group (the nil UUID for a group without one).
class CReplicationCacheObjectTargeted : public CReplicationCacheObject
{
public:
    using CReplicationCacheObject::CReplicationCacheObject;

    bool GetTargetUuid(boost::uuids::uuid& uuid) const override
    {
        uuid = m_targetUuid;
        return true;
    }

protected:
    boost::uuids::uuid m_targetUuid{};
};

/// Makes a cache object under shared ownership and counts its own size on
/// the account.
template <class T, class... Args>
boost::shared_ptr<T> MakeReplicationCacheObject(CReplicationCacheObject::Account* account, Args&&... args)
{
    auto object = boost::make_shared<T>(account, std::forward<Args>(args)...);
    object->RegisterSize(sizeof(T));
    return object;
}

}  // namespace Brix::Database::Common
