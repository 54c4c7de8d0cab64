/*
 * Passes tables from committing threads to one worker through a queue guarded by a mutex.
 */
#include "database/hierarchy/TableReleaser.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CTableReleaser::~CTableReleaser()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CTableReleaser::Release(std::shared_ptr<const void> table)
{
    if (!table)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(table));
        // Tested under the lock, so concurrent first calls start one thread.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

void CTableReleaser::Run()
{
    std::unique_lock lock(m_mutex);
    while (true)
    {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Stopping wins over a filled queue; what is left is freed with the members.
        if (m_stopping)
            return;
        std::shared_ptr<const void> table = std::move(m_queue.front());
        m_queue.pop_front();
        // The table is freed outside the lock, so that handing over the next
        // one never waits for it.
        lock.unlock();
        table.reset();
        lock.lock();
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
