#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "database/tags/TableChange.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{

/// Access to the change log table on a connection the caller owns, inside
/// the caller's transaction: it never commits or rolls back.
class IScopedTableChangeDAO
{
public:
    virtual ~IScopedTableChangeDAO() = default;

    /// Stores the change `changeId` with the set of `ids`; returns that set.
    virtual std::shared_ptr<roaring::Roaring> Insert(std::int32_t logType,
                                                     const std::vector<std::uint32_t>& ids,
                                                     std::int64_t changeId) = 0;
    /// The change with the largest id; none for an empty table.
    virtual std::optional<TableChange> GetLatestChange() = 0;
    virtual bool Exists(std::int64_t changeId) = 0;
    /// The largest stored change id; 0 for an empty table.
    virtual std::int64_t GetLatestChangeId() = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
