#include "network/replication/TickGenerator.h"

namespace Brix::Replication
{

CTickGenerator::CTickGenerator(std::uint32_t intervalSeconds)
    : m_interval(intervalSeconds), m_work(boost::asio::make_work_guard(m_context)), m_timer(m_context)
{
    m_thread = std::thread([this] { m_context.run(); });
    Schedule();
}

CTickGenerator::~CTickGenerator()
{
    m_context.stop();
    if (m_thread.joinable())
        m_thread.join();
    m_work.reset();
    m_timer.cancel();
}

void CTickGenerator::AddCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_callbacks.push_back(std::move(callback));
}

void CTickGenerator::Schedule()
{
    m_timer.cancel();
    const auto now = boost::asio::steady_timer::clock_type::now();
    const auto interval = std::chrono::seconds(m_interval);
    // Saturates at the largest time the clock can represent.
    const auto expiry = now > boost::asio::steady_timer::time_point::max() - interval
                            ? boost::asio::steady_timer::time_point::max()
                            : now + interval;
    m_timer.expires_at(expiry);
    m_timer.async_wait([this](const boost::system::error_code& error) { OnTick(error); });
}

void CTickGenerator::OnTick(const boost::system::error_code& error)
{
    if (error)
        return;
    std::lock_guard lock(m_mutex);
    for (const auto& callback : m_callbacks)
        callback();
    Schedule();
}

}  // namespace Brix::Replication
