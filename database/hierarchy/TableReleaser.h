#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Frees tables that a commit replaced on one background thread of its own,
/// so that the committing thread never pays for freeing a large table. The
/// thread starts with the first table handed over; the destructor lets it
/// finish the table it is freeing, joins it and frees what is still queued.
class CTableReleaser
{
public:
    CTableReleaser() = default;
    CTableReleaser(const CTableReleaser&) = delete;
    CTableReleaser& operator=(const CTableReleaser&) = delete;
    ~CTableReleaser();

    /// Takes over the reference; the table is freed on the background thread
    /// when this was its last one. An empty pointer is ignored.
    void Release(std::shared_ptr<const void> table);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<const void>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
