#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CTransactionWork;

/// The operations of a registered change.
namespace ChangeOperation
{
inline constexpr std::int32_t kCreated = 1;
inline constexpr std::int32_t kModified = 2;
/// Removed, the row kept with its removed flag set.
inline constexpr std::int32_t kRemoved = 3;
/// Deleted together with its row.
inline constexpr std::int32_t kDeleted = 10;
}  // namespace ChangeOperation

/// One entry of a batch of registered changes: the guard the record had
/// before the change, the operation (1 created, 2 modified, 3 removed with
/// the row kept, 10 deleted with the row) and the record, which the entry
/// does not own.
struct StaticObjectChange
{
    StaticObjectChange(std::int64_t previousGuard, std::int32_t operation, CDatabaseRecord& record)
        : previousGuard(previousGuard), operation(operation), record(record)
    {
    }

    std::int64_t previousGuard;
    std::int32_t operation;
    std::reference_wrapper<CDatabaseRecord> record;
};

/// A mapper that follows the changes of static objects. The database builder
/// subscribes every such mapper of its set to the static-object changes
/// mapper while it files the set; that mapper calls the listeners inside the
/// transaction work that records the change, on the work's thread. A
/// listener may refuse a change by throwing, which aborts the caller's store.
/// The record is lent for the call only.
class IStaticObjectChangeListener
{
public:
    virtual ~IStaticObjectChangeListener() = default;

    /// One recorded change: `objectUuid` holds the object's 16 stored bytes;
    /// the operations 3 and 10 remove the object. The record already holds
    /// the new guard and version.
    virtual void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                                const std::string& objectUuid, const std::string& userUuid,
                                std::int32_t operation, std::int64_t previousGuard, std::int64_t newGuard,
                                const CDatabaseRecord& record) = 0;

    /// RegisterChange once per entry, in list order, with the type, subtype,
    /// uuid and new guard that the entry's record holds.
    virtual void RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                                 const std::vector<StaticObjectChange>& changes)
    {
        for (const StaticObjectChange& change : changes)
        {
            const CDatabaseRecord& record = change.record;
            RegisterChange(work, record.GetObjectType(), record.GetObjectSubtype(), record.GetObjectUuid(),
                           userUuid, change.operation, change.previousGuard, record.GetVersionGuard(),
                           record);
        }
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
