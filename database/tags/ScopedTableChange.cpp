#include "database/tags/ScopedTableChange.h"

#include <fmt/format.h>
#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{

ScopedTableChange::ScopedTableChange(TableChangesStatus* status, IScopedTableChangeDAO* dao)
    : m_status(status), m_writerLock(status->m_writerMutex), m_dao(dao)
{
    // A failure here leaves the constructor, and the writer lock releases the mutex.
    Reserve();
}

void ScopedTableChange::Reserve()
{
    const std::int64_t latest = m_dao->GetLatestChangeId();
    m_changeId = latest + 1;

    std::unique_lock status(m_status->m_statusMutex);
    auto& changes = m_status->m_newestChanges;
    if (changes.empty())
        return;
    const std::int64_t last = changes.rbegin()->first;
    if (last + 1 < m_changeId)
    {
        // The database holds a change the memory lacks: read it without
        // holding the status mutex across the database call.
        status.unlock();
        std::optional<TableChange> stored = m_dao->GetLatestChange();
        status.lock();
        if (!stored)
            throw std::runtime_error(
                "ScopedTableChange::ScopedTableChange(): no commited change found for repair!");
        if (stored->changeId != latest)
            throw std::runtime_error(
                "ScopedTableChange::ScopedTableChange(): unexpected commited change id found for repair!");
        if (latest != last + 1)
            throw std::runtime_error(
                "ScopedTableChange::ScopedTableChange(): more than one commited change found for repair!");
        m_status->TryInsertNewestChange(*stored);
    }
    else if (last >= m_changeId)
    {
        throw std::runtime_error(fmt::format(
            "ScopedTableChange::ScopedTableChange(): last id ({}) stored id memory id ahead of last id ({}) "
            "stored in db!",
            last, latest));
    }
}

void ScopedTableChange::Add(std::int32_t logType, const std::vector<std::uint32_t>& ids)
{
    auto objects = m_dao->Insert(logType, ids, m_changeId);
    m_objects = std::move(objects);
    m_logType = logType;
}

void ScopedTableChange::Publish()
{
    {
        std::lock_guard status(m_status->m_statusMutex);
        m_status->TryInsertNewestChange(TableChange{m_changeId, m_objects, m_logType});
        m_published = true;
    }
    if (m_writerLock.owns_lock())
        m_writerLock.unlock();
}

ScopedTableChange::~ScopedTableChange()
{
    if (!m_published)
    {
        // Records a change whose row was committed although it was never
        // published; a rolled-back change has no row and its id is reserved
        // again by the next change.
        try
        {
            const bool exists = m_dao->Exists(m_changeId);
            std::lock_guard status(m_status->m_statusMutex);
            auto& changes = m_status->m_newestChanges;
            if (exists && (changes.empty() || changes.rbegin()->first != m_changeId))
                m_status->TryInsertNewestChange(TableChange{m_changeId, m_objects, m_logType});
        }
        catch (...)
        {
            // The destructor never throws: a change it cannot record is found
            // by the repair of the next change.
        }
    }
    m_objects.reset();
    if (m_writerLock.owns_lock())
        m_writerLock.unlock();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
