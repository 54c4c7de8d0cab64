#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/DatabaseType.h"
#include "database/mappers/ProcedureCall.h"
#include "database/security/RecordLoadType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The largest long value (blob) that a binding's statement reads or writes.
inline constexpr int kRecordMaxLongSize = 32768;

/// One call of an authentication routine with the engine's call text, on a
/// stream of one row that never commits, with the connection's maximum
/// long-value size set to `maxLongSize` while it lives. With `readsRows` the
/// routine's result set is read as rows.
class CRoutineCall : public COtlNocommitLobStream
{
public:
    CRoutineCall(otl_connect& connection, DatabaseType type, const ProcedureCall& routine, bool readsRows,
                 int maxLongSize = kRecordMaxLongSize);

    using COtlNocommitLobStream::operator<<;
    using COtlNocommitLobStream::operator>>;
};

/// A fresh random version-4 uuid as 36 lower-case characters with dashes.
/// One generator serves the process, seeded once from the operating system's
/// random device and drawn under a mutex.
std::string NewUuidText();

/// The base of the authentication table bindings: a row's uuid text and
/// numeric identity, and the operations that run the table's routines on a
/// connection of the caller's transaction. Bindings never commit, open no
/// transaction and keep no state between calls; database errors reach the
/// caller.
class CAuthenticationRecord
{
public:
    virtual ~CAuthenticationRecord() = default;

    /// Writes the record: the store routines insert the row or overwrite the
    /// one with the record's key.
    virtual void Store(otl_connect& connection, DatabaseType type) = 0;
    /// Overwrites the stored row of the record's key; creates none.
    virtual void Update(otl_connect& connection, DatabaseType type) = 0;
    /// Reads the row of `uuid` into the record; false when there is none. A
    /// binding whose routine takes no load type ignores `loadType`.
    virtual bool Load(otl_connect& connection, DatabaseType type, const std::string& uuid,
                      RecordLoadType loadType) = 0;
    virtual void Remove(otl_connect& connection, DatabaseType type, const std::string& uuid) = 0;

    /// Stores the record, first giving it a fresh uuid when it has none, and
    /// hands the uuid out in `insertedUuid`.
    void Insert(otl_connect& connection, DatabaseType type, std::string& insertedUuid);

    /// The row's uuid text.
    std::string uuid;
    /// The table's row identity; filled by loads, never written.
    std::int32_t id = 0;
};

/// The uuid text of a 16-byte column just read; the empty text for NULL.
std::string ReadUuidColumn(COtlNocommitLobStream& stream);

/// Runs `routine`, which takes the uuid `key` alone and returns no rows.
void CallWithUuid(otl_connect& connection, DatabaseType type, const ProcedureCall& routine,
                  const std::string& key);
/// Replaces `uuids` with the uuids that `routine`, which takes no parameter,
/// lists one a row, in the order read.
void ReadAllUuids(otl_connect& connection, DatabaseType type, const ProcedureCall& routine,
                  std::vector<std::string>& uuids, int maxLongSize = kRecordMaxLongSize);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
