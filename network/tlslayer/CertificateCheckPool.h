#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Brix::NetworkGrpc::Common::TLSLayer
{

/// A fixed set of worker threads over a bounded queue of tasks. The threads
/// start with the pool and are joined when it is destroyed; tasks still
/// queued then are dropped without running. Safe on several threads.
class CCertificateCheckPool
{
public:
    using Task = std::function<void()>;

    /// `threads` workers (at least one) and room for `queueLength` tasks
    /// waiting while every worker is busy.
    CCertificateCheckPool(std::size_t threads, std::size_t queueLength);
    ~CCertificateCheckPool();
    CCertificateCheckPool(const CCertificateCheckPool&) = delete;
    CCertificateCheckPool& operator=(const CCertificateCheckPool&) = delete;

    /// Queues `task` for the next free worker; false, leaving `task` unqueued,
    /// when every worker is busy and the queue is full.
    bool TryPost(Task task);

private:
    void Work();

    // Tasks running and waiting together.
    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    std::size_t m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace Brix::NetworkGrpc::Common::TLSLayer
