#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "database/tags/TableChange.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{

class ScopedTableChange;

/// The process-wide memory of the change log: the newest committed changes,
/// consecutive by id, and the writer mutex that lets one change be in flight
/// at a time. Lock order: writer mutex, then status mutex; trim lock, then
/// status mutex.
class TableChangesStatus
{
public:
    /// Appends `change`; the caller holds the status mutex. Throws
    /// "TableChangesStatus::TryInsertNewestChange(): gap detected!" when its
    /// id does not follow the newest one; a present id is not replaced.
    void TryInsertNewestChange(const TableChange& change);
    /// Brings the map down to the newest 1000 changes once it holds 1010.
    void Trim();

    /// A copy of the newest changes, under the status mutex.
    std::map<std::int64_t, TableChange> NewestChanges();

    static constexpr std::size_t kTrimThreshold = 1010;
    static constexpr std::size_t kTrimKeep = 1000;

private:
    friend class ScopedTableChange;

    std::mutex m_statusMutex;
    std::mutex m_writerMutex;
    std::shared_mutex m_trimLock;
    std::map<std::int64_t, TableChange> m_newestChanges;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
