/*
 * Runs posted tasks on a fixed set of threads and refuses new ones once too much work is
 * outstanding, so callers are never blocked waiting for room. TryPost puts a task in the queue and
 * wakes one worker; Work takes it out and runs it without holding the lock. The queue, the running
 * count and the stop flag are all guarded by one mutex.
 */
#include "network/tlslayer/CertificateCheckPool.h"

#include <algorithm>
#include <exception>

#include "network/grpc-framework/FrameworkLog.h"

namespace Brix::NetworkGrpc::Common::TLSLayer
{

CCertificateCheckPool::CCertificateCheckPool(std::size_t threads, std::size_t queueLength)
    : m_capacity(std::max<std::size_t>(threads, 1) + queueLength)
{
    // The initialiser above clamps only its own copy. Repeating it keeps threads and capacity in
    // step: 0 threads and a queue length of 3 give one worker and a capacity of 4.
    threads = std::max<std::size_t>(threads, 1);
    m_threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { Work(); });
}

CCertificateCheckPool::~CCertificateCheckPool()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a worker between testing the predicate and going to sleep
        // cannot miss the wake-up, which would leave join waiting for ever.
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

bool CCertificateCheckPool::TryPost(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        // Work moves a task from the queue to the running count under one lock, so the sum never
        // dips in between. With 2 threads and a queue length of 3, the sixth outstanding task is
        // refused.
        if (m_stopping || m_queue.size() + m_running >= m_capacity)
            return false;
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

void CCertificateCheckPool::Work()
{
    for (;;)
    {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_running;
        }
        try
        {
            task();
        }
        catch (const std::exception& error)
        {
            Brix::Microservices::Grpc::GetGrpcLogger()->error("CertificateCheckPool: {}", error.what());
        }
        catch (...)
        {
            // A worker outlives whatever a task throws, or the pool would
            // shrink for good.
            Brix::Microservices::Grpc::GetGrpcLogger()->error("CertificateCheckPool: unknown exception");
        }
        // Declared after `task`, so the lock is released before the task and whatever it captured
        // are destroyed.
        std::lock_guard lock(m_mutex);
        --m_running;
    }
}

}  // namespace Brix::NetworkGrpc::Common::TLSLayer
