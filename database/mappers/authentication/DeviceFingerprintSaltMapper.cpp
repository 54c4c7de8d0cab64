/*
 * Translates between the protobuf salt message and a database row, giving each call its own
 * short-lived record on the caller's connection. A store copies the message into the record and
 * writes it. A lookup loads the record, copies it into the output message whether or not a row was
 * found, and reports the outcome only through the return value. Nothing here commits, so the
 * transaction stays with the owner of the connection.
 */
#include "database/mappers/authentication/DeviceFingerprintSaltMapper.h"

#include "Services/Authentication/fingerprint.pb.h"
#include "database/mappers/authentication/DeviceFingerprintSaltRecord.h"
#include "database/mappers/authentication/RecordTimes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

using Brix::Common::Services::Authentication::DeviceFingerprintSalt;

namespace
{

// The whole record goes into the entity, also the empty one of a miss.
void FillEntity(const CDeviceFingerprintSaltRecord& record, DeviceFingerprintSalt& salt)
{
    salt.set_salt(record.salt);
    // The mutable accessor creates the submessage, so has_hw_uuid() is true even after a miss,
    // with an empty uuid inside.
    salt.mutable_hw_uuid()->set_uuid(record.hardwareUuid);
    *salt.mutable_last_seen() = ToUtcTime(record.lastSeen);
}

}  // namespace

CDeviceFingerprintSaltMapper::CDeviceFingerprintSaltMapper(
    DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_databaseType(type), m_pool(std::move(pool))
{
}

void CDeviceFingerprintSaltMapper::StoreSalt(const DeviceFingerprintSalt& salt, otl_connect& connection)
{
    CDeviceFingerprintSaltRecord record;
    record.salt = salt.salt();
    record.hardwareUuid = salt.hw_uuid().uuid();
    // An unset last_seen() still returns a default message, so presence is passed separately to
    // let the helper tell an absent time from a given one.
    record.lastSeen = ToOtlDateTimeOrDefault(salt.has_last_seen(), salt.last_seen());
    record.Store(connection, m_databaseType);
}

void CDeviceFingerprintSaltMapper::RemoveSaltBySalt(const std::string& salt, otl_connect& connection)
{
    CDeviceFingerprintSaltRecord().RemoveBySalt(connection, m_databaseType, salt);
}

void CDeviceFingerprintSaltMapper::RemoveSaltByHardware(const std::string& hardwareUuid,
                                                        otl_connect& connection)
{
    CDeviceFingerprintSaltRecord().RemoveByHardware(connection, m_databaseType, hardwareUuid);
}

bool CDeviceFingerprintSaltMapper::GetSaltBySalt(const std::string& salt, DeviceFingerprintSalt& found,
                                                 otl_connect& connection)
{
    CDeviceFingerprintSaltRecord record;
    const bool stored = record.LoadBySalt(connection, m_databaseType, salt, RecordLoadType::Plain);
    // After a miss this overwrites the salt and uuid that `found` held before, so callers must go
    // by the return value.
    FillEntity(record, found);
    return stored;
}

bool CDeviceFingerprintSaltMapper::GetSaltByHardware(const std::string& hardwareUuid,
                                                     DeviceFingerprintSalt& found, otl_connect& connection)
{
    CDeviceFingerprintSaltRecord record;
    const bool stored = record.LoadByHardware(connection, m_databaseType, hardwareUuid);
    FillEntity(record, found);
    return stored;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
