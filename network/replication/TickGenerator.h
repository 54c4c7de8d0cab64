#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Brix::Replication
{

/// Calls its callbacks, in the order added, once per interval on a thread of
/// its own; the first round comes one interval after construction. The period
/// is the interval plus the time the callbacks take. Must not be destroyed
/// from one of its callbacks.
class CTickGenerator
{
public:
    explicit CTickGenerator(std::uint32_t intervalSeconds);
    ~CTickGenerator();
    CTickGenerator(const CTickGenerator&) = delete;
    CTickGenerator& operator=(const CTickGenerator&) = delete;

    void AddCallback(std::function<void()> callback);

private:
    void Schedule();
    void OnTick(const boost::system::error_code& error);

    std::mutex m_mutex;
    std::uint32_t m_interval;
    boost::asio::io_context m_context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    boost::asio::steady_timer m_timer;
    std::vector<std::function<void()>> m_callbacks;
    std::thread m_thread;
};

}  // namespace Brix::Replication
