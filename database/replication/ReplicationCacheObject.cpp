/*
 * Keeps a replicated message as serialized bytes beside its shared record and binary hash, and
 * turns the bytes back into a message on request. The constructor fills both buffers, and the
 * other methods only read.
 */
#include "database/replication/ReplicationCacheObject.h"

#include <google/protobuf/message.h>

#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"

namespace Brix::Database::Common
{

using Brix::Common::Library::AllocationManager::CCountingAllocator;
using Brix::Common::Replication::CObjectHasher;

CReplicationCacheObject::CReplicationCacheObject(Account* account, const RecordPtr& record,
                                                 const google::protobuf::Message& data)
    : IReplicationCacheObject(account),
      m_record(record),
      m_data(CCountingAllocator<char>(account)),
      m_hash(CCountingAllocator<char>(account))
{
    // Partial serialization accepts a message whose required fields are unset, and ParseData uses
    // the matching partial form.
    const std::string serialized = data.SerializePartialAsString();
    m_data.assign(serialized.begin(), serialized.end());
    const std::string hash = CObjectHasher::HexToBinary(m_record->GetHash());
    m_hash.assign(hash.begin(), hash.end());
}

std::int32_t CReplicationCacheObject::GetObjectType() const
{
    return m_record->GetObjectType();
}

bool CReplicationCacheObject::ParseData(google::protobuf::Message& message) const
{
    // The result is false for bytes that do not parse; protobuf takes the size as an int.
    return message.ParsePartialFromArray(m_data.data(), static_cast<int>(m_data.size()));
}

void CReplicationCacheObject::GetSerializedData(std::string& data) const
{
    data.assign(m_data.begin(), m_data.end());
}

}  // namespace Brix::Database::Common
