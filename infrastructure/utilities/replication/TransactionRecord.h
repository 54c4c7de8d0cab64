#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/uuid/uuid.hpp>

#include "DataDefinition/StaticObject/staticobjectreplication_proto.pb.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"

namespace Brix::Common::Replication
{

/// The replication cache's compact, immutable form of one static-object
/// change, with the content hash by which server and agents tell whether the
/// object changed.
class CTransactionRecord
{
public:
    /// Copies the row's fields and hashes its ten-field text. Throws
    /// std::out_of_range "Year is out of valid range: 1400..9999" for a time
    /// that is no date or lies outside those years.
    explicit CTransactionRecord(const std::shared_ptr<const CReplicationStaticObjectChange>& change);

    const boost::uuids::uuid& GetObjectUuid() const { return m_objectUuid; }
    std::uint64_t GetTransactionId() const { return m_transactionId; }
    std::int32_t GetObjectType() const { return m_objectType; }
    const std::string& GetHash() const { return m_hash; }

    DataDefinition::StaticObject::StaticObjectReplication ToReplicationMessage() const;

    /// The text that the hash digests.
    static std::string BuildHashText(const CReplicationStaticObjectChange& change);
    /// year + month << 16 + day << 24 + hour << 32 + minute << 40 + second << 48.
    static std::uint64_t PackDateTime(const boost::posix_time::ptime& time);

private:
    boost::uuids::uuid m_objectUuid;
    std::uint64_t m_transactionId;
    std::int32_t m_operation;
    std::int32_t m_objectType;
    std::uint64_t m_objectVersion;
    std::string m_hash;
};

}  // namespace Brix::Common::Replication
