/*
 * Turns the counters of a queue watch into a history of samples and one averaged QoS line per
 * round. An enabled watch starts a tick generator, whose thread calls Tick, which hands the
 * wall-clock seconds to TickAt. That takes the started count under the mutex, reads the two atomic
 * gauges and averages over the stored samples. The samples have no lock of their own, so calls of
 * TickAt must not overlap.
 */
#include "network/replication/StepProcessorQueueWatch.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "infrastructure/logging/LoggersModuleState.h"
#include "network/replication/TickGenerator.h"

namespace Brix::Replication
{

CStepProcessorQueueWatch::CStepProcessorQueueWatch(std::string name, bool enabled,
                                                   std::shared_ptr<spdlog::logger> logger)
    : m_enabled(enabled), m_name(std::move(name)), m_logger(std::move(logger))
{
    if (!m_logger)
        m_logger = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Replication);
    if (m_enabled)
    {
        // Comes after the logger is set, because the callback uses it from another thread.
        m_ticks = std::make_unique<CTickGenerator>(kInterval);
        m_ticks->AddCallback([this] { Tick(); });
    }
}

CStepProcessorQueueWatch::~CStepProcessorQueueWatch()
{
    // The tick thread ends before the samples and counts go.
    m_ticks.reset();
}

void CStepProcessorQueueWatch::Tick()
{
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    TickAt(now);
}

std::string CStepProcessorQueueWatch::TickAt(std::int64_t now)
{
    std::uint64_t started = 0;
    {
        // Reading and zeroing under one lock puts each start into exactly one sample; a start
        // counted in between would be lost.
        std::lock_guard lock(m_mutex);
        started = m_started;
        m_started = 0;
    }
    const std::int64_t pending = m_pending.load();
    const std::int64_t executing = m_executing.load();
    m_samples.push_back({now, pending, executing, static_cast<std::int64_t>(started)});
    // Checking the front is enough because samples lie in the order taken: at `now` 10000, leading
    // samples before 8200 go.
    while (!m_samples.empty() && m_samples.front().time < now - kMaxAge)
        m_samples.pop_front();
    if (!m_enabled)
        return {};

    struct Averages
    {
        double started = 0, pending = 0, executing = 0;
    };
    // The upper bound leaves out samples stamped later than `now`, which remain after the system
    // clock is set back.
    const auto average = [&](std::int64_t window)
    {
        Averages sums;
        int count = 0;
        for (const auto& sample : m_samples)
            if (sample.time >= now - window && sample.time <= now)
            {
                sums.started += static_cast<double>(sample.started);
                sums.pending += static_cast<double>(sample.pending);
                sums.executing += static_cast<double>(sample.executing);
                ++count;
            }
        if (count != 0)
        {
            sums.started /= count;
            sums.pending /= count;
            sums.executing /= count;
        }
        return sums;
    };
    std::int64_t startedLastMinute = 0;
    for (const auto& sample : m_samples)
        if (sample.time >= now - 60 && sample.time <= now)
            startedLastMinute += sample.started;
    const Averages a1 = average(60), a5 = average(300), a15 = average(900);
    // Starts are averaged per 60-second sample, so 120 per sample prints as 2.00 a second; pending
    // and executing are levels and stay undivided.
    const double perSecond = kInterval;
    const std::string line = fmt::format(
        "{}: QoS: Executed: {} {:.2f}  {:.2f}  {:.2f}    Pending: {}  {:.2f}  {:.2f}  {:.2f}    Executing: "
        "{}  "
        "{:.2f}  {:.2f}  {:.2f}",
        m_name, startedLastMinute, a1.started / perSecond, a5.started / perSecond, a15.started / perSecond,
        pending, a1.pending, a5.pending, a15.pending, executing, a1.executing, a5.executing, a15.executing);
    m_logger->info(line);
    return line;
}

}  // namespace Brix::Replication
