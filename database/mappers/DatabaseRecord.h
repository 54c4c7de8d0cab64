#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>

namespace google::protobuf
{
class Message;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CTransactionWork;

namespace Server
{

/// The stored form of one static object: its identity fields, the guard and
/// version of its last registered change, and the row it keeps in its own
/// table. Subclasses add their columns and read and write their row through
/// their own stored procedures; the base turns a store or a removal into a
/// change-log entry.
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
    /// Reads the object's row by uuid; true when a row was found.
    virtual bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid);
    /// Inserts or updates the object's row.
    virtual void StoreRow(CTransactionWork& work);
    /// Deletes the object's row by uuid from `tableName`.
    virtual void DeleteRow(CTransactionWork& work);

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

}  // namespace Server

using Server::CDatabaseRecord;

}  // namespace Brix::Database::Common::DAL::OdbcOtl
