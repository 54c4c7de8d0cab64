/*
 * Runs a list of callbacks periodically on one thread that drives a private io_context. Each timer
 * wait ends in OnTick, which runs the round under the mutex and then arms the next wait through
 * Schedule. Failures are caught per callback, so the chain goes on.
 */
#include "network/replication/TickGenerator.h"

#include <spdlog/spdlog.h>

#include <exception>

#include "infrastructure/logging/LoggersModuleState.h"
#include "network/replication/SaturatedTime.h"

namespace Brix::Replication
{

CTickGenerator::CTickGenerator(std::uint32_t intervalSeconds)
    : CTickGenerator(std::chrono::seconds(intervalSeconds))
{
}

CTickGenerator::CTickGenerator(std::chrono::milliseconds interval, std::shared_ptr<spdlog::logger> logger)
    : m_interval(interval),
      m_logger(logger ? std::move(logger)
                      : Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                            Brix::Common::TraceLog::LoggerScope::Replication)),
      m_work(boost::asio::make_work_guard(m_context)),
      m_timer(m_context)
{
    // The work guard keeps run() from returning before the first wait is armed.
    m_thread = std::thread([this] { m_context.run(); });
    Schedule();
}

CTickGenerator::~CTickGenerator()
{
    // A round already running is finished before join returns; a wait still pending never gets its
    // handler called.
    m_context.stop();
    if (m_thread.joinable())
        m_thread.join();
    m_work.reset();
    m_timer.cancel();
}

// Waits while a round runs, since OnTick holds the same mutex, and so must not be called from a
// callback.
void CTickGenerator::AddCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_callbacks.push_back(std::move(callback));
}

void CTickGenerator::Schedule()
{
    m_timer.cancel();
    m_timer.expires_at(SaturatedAdd(boost::asio::steady_timer::clock_type::now(), m_interval));
    m_timer.async_wait([this](const boost::system::error_code& error) { OnTick(error); });
}

void CTickGenerator::OnTick(const boost::system::error_code& error)
{
    // A cancelled wait arrives here with an error and must not start a second chain.
    if (error)
        return;
    std::lock_guard lock(m_mutex);
    for (const auto& callback : m_callbacks)
        RunCallback(callback);
    Schedule();
}

void CTickGenerator::RunCallback(const std::function<void()>& callback)
{
    // A throw out of here would end the tick thread and with it the process.
    try
    {
        callback();
    }
    catch (const std::exception& error)
    {
        m_logger->error("CTickGenerator: Tick callback failed: {}", error.what());
    }
    catch (...)
    {
        m_logger->error("CTickGenerator: Tick callback failed with unknown error");
    }
}

}  // namespace Brix::Replication
