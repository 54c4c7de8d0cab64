/*
 * Builds the writer-preferring lock from two counters and a flag under an internal mutex, with one
 * condition variable for readers and one for writers. The internal mutex is held only while this
 * state is read or changed, not while a caller owns the lock.
 */
#include "kernel/SharedMutex.h"

namespace Brix::Kernel::Common
{

void CSharedMutex::lock()
{
    std::unique_lock guard(m_mutex);
    // Counted before the wait, because this count is what keeps new readers out.
    ++m_waitingWriters;
    m_writerCanEnter.wait(guard, [this] { return !m_writer && m_readers == 0; });
    --m_waitingWriters;
    m_writer = true;
}

bool CSharedMutex::try_lock()
{
    std::lock_guard guard(m_mutex);
    if (m_writer || m_readers != 0)
    {
        return false;
    }
    m_writer = true;
    return true;
}

void CSharedMutex::unlock()
{
    {
        std::lock_guard guard(m_mutex);
        m_writer = false;
    }
    // A waiting writer goes first; readers re-check and keep waiting while
    // one does.
    m_writerCanEnter.notify_one();
    m_readersCanEnter.notify_all();
}

void CSharedMutex::lock_shared()
{
    std::unique_lock guard(m_mutex);
    m_readersCanEnter.wait(guard, [this] { return !m_writer && m_waitingWriters == 0; });
    ++m_readers;
}

bool CSharedMutex::try_lock_shared()
{
    std::lock_guard guard(m_mutex);
    if (m_writer || m_waitingWriters != 0)
    {
        return false;
    }
    ++m_readers;
    return true;
}

void CSharedMutex::unlock_shared()
{
    bool lastReader = false;
    {
        std::lock_guard guard(m_mutex);
        // Only the last reader can let a writer in, and without a waiting writer there is nobody
        // to wake.
        lastReader = --m_readers == 0 && m_waitingWriters != 0;
    }
    if (lastReader)
    {
        m_writerCanEnter.notify_one();
    }
}

}  // namespace Brix::Kernel::Common
