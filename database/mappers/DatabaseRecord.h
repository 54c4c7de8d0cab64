#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace google::protobuf
{
class Message;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The stored form of one static object as a store hands it to the static
/// object changes mapper and its listeners.
class CDatabaseRecord
{
public:
    virtual ~CDatabaseRecord() = default;

    /// The object's static object type (11 is a computer).
    virtual std::int32_t GetObjectType() const = 0;
    /// The object's UUID as its 16 stored bytes.
    virtual std::string GetObjectUuid() const = 0;
    /// The version guard the record holds after the change was recorded.
    virtual std::int64_t GetVersionGuard() const = 0;
    /// The object's replication data message; empty for kinds that have none.
    virtual std::shared_ptr<const google::protobuf::Message> BuildReplicationData() const { return nullptr; }

    /// The object's identifier in its table (for a computer its computer_id,
    /// for a client task its task_id); 0 when the store did not set one.
    std::int32_t GetObjectId() const { return m_objectId; }
    void SetObjectId(std::int32_t objectId) { m_objectId = objectId; }

private:
    std::int32_t m_objectId = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
