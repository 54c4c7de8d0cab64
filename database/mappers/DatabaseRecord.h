#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"

namespace google::protobuf
{
class Message;
}

namespace Brix::Common::DataDefinition::StaticObject
{
class StaticObjectIdentification;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CTransactionWork;
class COtlNocommitLobStream;

namespace Server
{

class CStaticObjectChangesMapper;

/// The stored form of one static object: its identity fields, the guard and
/// version of its last registered change, and the row it keeps in its own
/// table. Subclasses add their columns and read and write their row through
/// their own stored procedures; the base turns a store or a removal into a
/// change-log entry through the static-object changes mapper of the work.
/// A record is a plain value used by one thread inside one work.
class CDatabaseRecord
{
public:
    /// A record whose removal keeps its row with the removed flag set.
    explicit CDatabaseRecord(std::int32_t objectType) : objectType(objectType) {}
    /// A record of the given removal mode (1: removing deletes the row of
    /// `tableName` by `uuidColumnName`).
    CDatabaseRecord(std::int32_t objectType, std::int32_t removalMode, std::string tableName,
                    std::string uuidColumnName)
        : objectType(objectType),
          removalMode(removalMode),
          tableName(std::move(tableName)),
          uuidColumnName(std::move(uuidColumnName))
    {
    }
    CDatabaseRecord(const CDatabaseRecord&) = default;
    CDatabaseRecord& operator=(const CDatabaseRecord&) = default;
    virtual ~CDatabaseRecord() = default;

    /// The subtype that accompanies every change notification; -1 for kinds
    /// that have none.
    virtual std::int32_t GetObjectSubtype() const { return -1; }
    /// The message that describes the object to replication; empty for kinds
    /// that have none.
    virtual std::shared_ptr<const google::protobuf::Message> GetObjectData() const { return nullptr; }
    /// Reads the object's row by uuid, every field included; true when a row
    /// was found.
    virtual bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid);
    /// Inserts or updates the object's row.
    virtual void StoreRow(CTransactionWork& work);
    /// Deletes the object's row by uuid from `tableName`.
    virtual void DeleteRow(CTransactionWork& work);

    /// Stores the record and registers the change in the name of the user.
    /// A new record (nil uuid) gets a random uuid and its object id first and
    /// is logged as created; an existing one is checked against the guard the
    /// caller read (-1: no check) and logged as modified, or as created with
    /// `reportAsCreated`; a record with the removed flag is logged as
    /// removed, and one of removal mode 1 is removed instead. Afterwards the
    /// record holds the guard and version of the registered change.
    void Store(CTransactionWork& work, const std::string& userUuid, std::int64_t providedGuard,
               bool reportAsCreated = false);
    /// Ends the object: removal mode 0 stores it with the removed flag,
    /// mode 1 deletes its row; the change is registered either way.
    void Remove(CTransactionWork& work, const std::string& userUuid, std::int64_t providedGuard);
    /// Gives a new record (nil uuid) a random uuid before its first store;
    /// throws when it holds an object id already, which only a loaded
    /// record can.
    void AssignNewUuid();
    /// Throws unless the record holds a uuid, as a removal needs.
    void CheckUuidLoaded() const;
    /// Throws unless a write with the provided guard is allowed: the record
    /// must hold a guard, and a provided guard of 0 or more must not be
    /// older than it (CVersionConflictException).
    void CheckGuard(std::int64_t providedGuard) const;
    /// Reads the row and the guard and version of the object; true when it
    /// was found and is not removed, or removed ones are asked for. The
    /// record is filled also for a removed object.
    bool Load(CTransactionWork& work, const boost::uuids::uuid& objectUuid, bool includeRemoved = false);
    /// As above for a uuid text; the empty text names the nil uuid, a text
    /// that is no uuid gives false without touching the database.
    bool Load(CTransactionWork& work, const std::string& objectUuid, bool includeRemoved = false);
    /// Registers one change of this record with the work's static-object
    /// changes mapper, which refreshes the guard and version.
    void LogChange(CTransactionWork& work, const std::string& userUuid, std::int32_t operation);
    /// A new open stream on the delete statement of the record's table; each
    /// uuid written is one row, run in groups of 250 and when closed.
    std::unique_ptr<COtlNocommitLobStream> OpenDeleteStatement(CTransactionWork& work) const;
    /// The text of that statement for the engine.
    std::string GetDeleteStatement(DatabaseType databaseType) const;
    /// The uuid as lower-case text into the identification's uuid, and the
    /// guard into its versionGuard.
    void WriteUuidTo(
        Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& identification) const;
    /// The change log of the work; throws when the work carries none.
    static CStaticObjectChangesMapper& ChangesMapperOf(CTransactionWork& work);

    /// Accessors the change listeners use.
    std::int32_t GetObjectType() const { return objectType; }
    /// The uuid as its 16 stored bytes.
    std::string GetObjectUuid() const { return std::string(uuid.begin(), uuid.end()); }
    std::int64_t GetVersionGuard() const { return guard; }
    std::int32_t GetObjectId() const { return id; }
    void SetObjectId(std::int32_t objectId) { id = objectId; }

    std::int32_t objectType;
    /// 0: a removed object keeps its row; 1: removing deletes the row.
    std::int32_t removalMode = 0;
    std::string tableName;
    std::string uuidColumnName;
    /// Nil while the object was neither loaded nor stored.
    boost::uuids::uuid uuid{};
    /// Guard of the last registered change; negative while not loaded.
    std::int64_t guard = -1;
    /// Numeric id from the static-object id table; negative when none.
    std::int32_t id = -1;
    /// Number of registered changes.
    std::int32_t objectVersion = 0;
    bool removed = false;
};

/// A new random uuid of version 4 from a generator seeded by the operating
/// system's random source.
boost::uuids::uuid GenerateRandomUuid();

}  // namespace Server

using Server::CDatabaseRecord;

}  // namespace Brix::Database::Common::DAL::OdbcOtl
