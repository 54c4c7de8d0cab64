/*
 * Turns one change row into an immutable record and, on request, into a protobuf message. The
 * constructor copies the identifying fields, then digests the text from BuildHashText, which packs
 * both timestamps through PackDateTime. The message carries that stored digest, so it is computed
 * once per record.
 */
#include "infrastructure/utilities/replication/TransactionRecord.h"

#include <stdexcept>

#include <boost/uuid/uuid_io.hpp>

#include "infrastructure/utilities/replication/ObjectHasher.h"

namespace Brix::Common::Replication
{

// The change must not be null. A timestamp that PackDateTime refuses leaves no record behind.
CTransactionRecord::CTransactionRecord(const std::shared_ptr<const CReplicationStaticObjectChange>& change)
    : m_objectUuid(change->object_uuid),
      m_transactionId(change->transaction_id),
      m_operation(change->operation),
      m_objectType(change->object_type),
      m_objectVersion(static_cast<std::uint64_t>(change->object_version)),
      m_hash(ComputeSha256HexText(BuildHashText(*change)))
{
}

std::uint64_t CTransactionRecord::PackDateTime(const boost::posix_time::ptime& time)
{
    // Special times have no calendar year, so they are ruled out before the year is read.
    if (time.is_special() || time.date().year() < 1400 || time.date().year() > 9999)
        throw std::out_of_range("Year is out of valid range: 1400..9999");
    const auto date = time.date();
    const auto day = time.time_of_day();
    // The year has the low 16 bits and each later field its own 8, so none overlap; fractions of a
    // second are dropped.
    return static_cast<std::uint64_t>(date.year()) + (static_cast<std::uint64_t>(date.month()) << 16) +
           (static_cast<std::uint64_t>(date.day()) << 24) + (static_cast<std::uint64_t>(day.hours()) << 32) +
           (static_cast<std::uint64_t>(day.minutes()) << 40) +
           (static_cast<std::uint64_t>(day.seconds()) << 48);
}

std::string CTransactionRecord::BuildHashText(const CReplicationStaticObjectChange& change)
{
    std::string text = boost::uuids::to_string(change.object_uuid);
    text += std::to_string(change.transaction_id);
    // Negative identifiers wrap: -7 becomes 18446744073709551609.
    text += std::to_string(static_cast<std::uint64_t>(change.issuer_transaction_id));
    text += std::to_string(static_cast<std::uint64_t>(change.created_transaction_id));
    text += std::to_string(PackDateTime(change.transaction_timestamp));
    text += std::to_string(PackDateTime(change.created_timestamp));
    text += boost::uuids::to_string(change.user_uuid);
    text += boost::uuids::to_string(change.issuer_uuid);
    text += std::to_string(change.object_type);
    // Only the low 32 bits count here, read as signed: 4294967301 gives "5". The message keeps all
    // 64 bits.
    text += std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(change.object_version)));
    return text;
}

DataDefinition::StaticObject::StaticObjectReplication CTransactionRecord::ToReplicationMessage() const
{
    DataDefinition::StaticObject::StaticObjectReplication message;
    message.set_object_version(m_objectVersion);
    message.set_object_type(m_objectType);
    message.set_operation(m_operation);
    message.set_hash(m_hash);
    return message;
}

}  // namespace Brix::Common::Replication
