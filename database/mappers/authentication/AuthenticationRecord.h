#pragma once

#include <cstdint>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/security/RecordLoadType.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A row of one authentication table, read and written on the connection of
/// the caller's transaction; records commit nothing and keep nothing between
/// calls. A record that has no value for a time yet holds
/// 1900-01-01 00:00:00.
class CAuthenticationRecord
{
public:
    virtual ~CAuthenticationRecord() = default;

    /// Writes the record: inserts its row or overwrites the row of its key.
    virtual void Store(otl_connect& connection, DatabaseType type) = 0;
    /// Overwrites the row of its key; a missing row stays missing.
    virtual void Update(otl_connect& connection, DatabaseType type) = 0;
    /// Reads the row of `uuid` into the record under the lock of `loadType`;
    /// false, the record unchanged, when there is none.
    virtual bool Load(otl_connect& connection, DatabaseType type, const std::string& uuid,
                      RecordLoadType loadType) = 0;
    virtual void Remove(otl_connect& connection, DatabaseType type, const std::string& uuid) = 0;

    /// Stores the record, first giving it a new uuid when it has none; `uuid`
    /// receives the record's uuid.
    void Insert(otl_connect& connection, DatabaseType type, std::string& uuid);

    /// Text form, lower case with dashes; empty before the record has one.
    std::string uuid;
    /// The table's row id; read by loads, never written.
    std::int32_t id = 0;
};

/// A new random version-4 uuid in text form, from one generator that every
/// caller shares under a lock.
std::string NewUuidText();

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
