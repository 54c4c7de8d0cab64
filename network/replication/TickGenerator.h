#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace spdlog
{
class logger;
}

namespace Brix::Replication
{

/// Calls its callbacks, in the order added, once per interval on a thread of
/// its own; the first round comes one interval after construction. The period
/// is the interval plus the time the callbacks take. A callback that throws
/// is logged (to the replication trace log unless a logger is given) and the
/// round goes on with the next one. Must not be destroyed from one of its
/// callbacks.
class CTickGenerator
{
public:
    explicit CTickGenerator(std::uint32_t intervalSeconds);
    explicit CTickGenerator(std::chrono::milliseconds interval,
                            std::shared_ptr<spdlog::logger> logger = nullptr);
    ~CTickGenerator();
    CTickGenerator(const CTickGenerator&) = delete;
    CTickGenerator& operator=(const CTickGenerator&) = delete;

    void AddCallback(std::function<void()> callback);

private:
    void Schedule();
    void OnTick(const boost::system::error_code& error);
    void RunCallback(const std::function<void()>& callback);

    std::mutex m_mutex;
    std::chrono::milliseconds m_interval;
    std::shared_ptr<spdlog::logger> m_logger;
    boost::asio::io_context m_context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    boost::asio::steady_timer m_timer;
    std::vector<std::function<void()>> m_callbacks;
    std::thread m_thread;
};

}  // namespace Brix::Replication
