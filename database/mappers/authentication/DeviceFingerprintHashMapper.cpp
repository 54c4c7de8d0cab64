/*
 * Connects the fingerprint hash message with its database record. Single-row operations are handed
 * to the generic base, while the listing by hardware calls the record directly and converts its
 * rows with FillEntity. FillRecord and FillEntity must stay mirror images, or a value would change
 * on its way through the table.
 */
#include "database/mappers/authentication/DeviceFingerprintHashMapper.h"

#include "database/mappers/authentication/RecordTimes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

using Brix::Common::Services::Authentication::DeviceFingerprintHash;

CDeviceFingerprintHashMapper::CDeviceFingerprintHashMapper(
    DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : Generic(type, std::move(pool))
{
}

void CDeviceFingerprintHashMapper::FillRecord(const DeviceFingerprintHash& hash,
                                              CDeviceFingerprintHashRecord& record)
{
    record.hash = hash.hash();
    // The column is a signed int, so an id above 2147483647 is stored as a negative number:
    // 4294967295 becomes -1, and the cast in FillEntity turns -1 back into 4294967295.
    record.hardwareId = static_cast<std::int32_t>(hash.hw_id());
    record.hardwareUuid = hash.hw_uuid().uuid();
    // Presence is passed along because last_seen() on a message without the field yields an empty
    // default, not an error.
    record.lastSeen = ToOtlDateTimeOrDefault(hash.has_last_seen(), hash.last_seen());
}

void CDeviceFingerprintHashMapper::FillEntity(const CDeviceFingerprintHashRecord& record,
                                              DeviceFingerprintHash& hash)
{
    hash.set_hash(record.hash);
    hash.set_hw_id(static_cast<std::uint32_t>(record.hardwareId));
    // The submessage is created even when the record's uuid is empty, so has_hw_uuid() is true
    // afterwards.
    hash.mutable_hw_uuid()->set_uuid(record.hardwareUuid);
    *hash.mutable_last_seen() = ToUtcTime(record.lastSeen);
}

void CDeviceFingerprintHashMapper::InsertHash(const DeviceFingerprintHash& hash, otl_connect& connection)
{
    Generic::Insert(hash, connection);
}

bool CDeviceFingerprintHashMapper::GetHash(const std::string& hash, DeviceFingerprintHash& found,
                                           otl_connect& connection)
{
    return Generic::Load(hash, found, connection, RecordLoadType::Plain);
}

void CDeviceFingerprintHashMapper::RemoveHash(const std::string& hash, otl_connect& connection)
{
    Generic::Remove(hash, connection);
}

void CDeviceFingerprintHashMapper::UpdateHash(const DeviceFingerprintHash& hash, otl_connect& connection)
{
    Generic::Update(hash, connection);
}

void CDeviceFingerprintHashMapper::GetHashesByHardware(const std::string& hardwareUuid,
                                                       std::vector<DeviceFingerprintHash>& hashes,
                                                       otl_connect& connection)
{
    // GetByHardware appends to its vector, but callers here get a replaced list, which is empty
    // when the hardware has no hashes.
    hashes.clear();
    std::vector<CDeviceFingerprintHashRecord> records;
    CDeviceFingerprintHashRecord::GetByHardware(connection, m_databaseType, hardwareUuid, records);
    hashes.reserve(records.size());
    for (const CDeviceFingerprintHashRecord& record : records)
        FillEntity(record, hashes.emplace_back());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
