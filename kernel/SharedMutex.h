#pragma once

#include <condition_variable>
#include <mutex>

namespace Brix::Kernel::Common
{

/// A reader/writer lock that prefers writers: once a writer waits, no new
/// reader gets in, so a steady stream of readers cannot starve it. Not
/// recursive: a thread that holds the shared lock must not take it again
/// while a writer may be waiting. Usable with std::shared_lock and
/// std::unique_lock.
class CSharedMutex
{
public:
    CSharedMutex() = default;
    CSharedMutex(const CSharedMutex&) = delete;
    CSharedMutex& operator=(const CSharedMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

private:
    std::mutex m_mutex;
    std::condition_variable m_readersCanEnter;
    std::condition_variable m_writerCanEnter;
    unsigned m_readers = 0;
    unsigned m_waitingWriters = 0;
    bool m_writer = false;
};

}  // namespace Brix::Kernel::Common
