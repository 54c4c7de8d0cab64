/*
 * Keeps a sliding window of the newest changes in a map ordered by id, appending at its end and
 * dropping from its front so that the ids stay consecutive.
 */
#include "database/tags/TableChangesStatus.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{

void TableChangesStatus::TryInsertNewestChange(const TableChange& change)
{
    // An empty map accepts any id as its start; after 41 only 42 passes.
    if (!m_newestChanges.empty() && change.changeId != m_newestChanges.rbegin()->first + 1)
        throw std::runtime_error("TableChangesStatus::TryInsertNewestChange(): gap detected!");
    m_newestChanges.emplace(change.changeId, change);
}

void TableChangesStatus::Trim()
{
    std::unique_lock trim(m_trimLock);
    std::lock_guard status(m_statusMutex);
    if (m_newestChanges.size() < kTrimThreshold)
        return;
    // The map is ordered by id, so begin() is the oldest change: at 1010 entries the ten lowest
    // ids go.
    while (m_newestChanges.size() > kTrimKeep)
        m_newestChanges.erase(m_newestChanges.begin());
}

std::map<std::int64_t, TableChange> TableChangesStatus::NewestChanges()
{
    std::lock_guard status(m_statusMutex);
    return m_newestChanges;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
