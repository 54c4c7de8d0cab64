#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CTransactionWork;

/// A mapper that follows the changes of static objects. The database builder
/// subscribes every such mapper of its set to the static-object changes
/// mapper while it files the set; that mapper calls the listeners inside the
/// transaction work that records the change, on the work's thread.
class IStaticObjectChangeListener
{
public:
    /// One entry of a change list: previous version guard, operation, record.
    using Change = std::tuple<std::int64_t, std::int32_t, std::shared_ptr<CDatabaseRecord>>;

    virtual ~IStaticObjectChangeListener() = default;

    /// One recorded change: `objectUuid` holds the object's 16 stored bytes;
    /// the operations 3 and 10 remove the object.
    virtual void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t recordKind,
                                const std::string& objectUuid, const std::string& userUuid,
                                std::int32_t operation, std::int64_t previousVersionGuard,
                                std::int64_t newVersionGuard,
                                const std::shared_ptr<CDatabaseRecord>& record) = 0;

    /// RegisterChange once per entry, in list order, with the type, UUID and
    /// new version guard that the entry's record holds (record kind 0).
    virtual void RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                                 const std::vector<Change>& changes)
    {
        for (const auto& [previousGuard, operation, record] : changes)
            RegisterChange(work, record->GetObjectType(), 0, record->GetObjectUuid(), userUuid, operation,
                           previousGuard, record->GetVersionGuard(), record);
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
