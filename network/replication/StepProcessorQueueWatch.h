#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace spdlog
{
class logger;
}

namespace Brix::Replication
{

class CTickGenerator;

/// Counts the calls of a work queue that wait, run and started, and (when
/// enabled) writes a QoS line with their 1-, 5- and 15-minute averages to
/// the replication trace log once a minute from a tick thread of its own.
class CStepProcessorQueueWatch
{
public:
    /// Wraps one posted call: counted pending when made, running while it
    /// runs. Copies made while posting count nothing more; a wrapper that is
    /// destroyed unrun leaves the call counted pending.
    template <class Call>
    class CHandlerWrapper
    {
    public:
        CHandlerWrapper(CStepProcessorQueueWatch& watch, Call call) : m_watch(&watch), m_call(std::move(call))
        {
            m_watch->m_pending.fetch_add(1);
        }

        void operator()()
        {
            m_watch->m_pending.fetch_sub(1);
            m_watch->m_executing.fetch_add(1);
            {
                std::lock_guard lock(m_watch->m_mutex);
                ++m_watch->m_started;
            }
            struct Done
            {
                CStepProcessorQueueWatch* watch;
                ~Done() { watch->m_executing.fetch_sub(1); }
            } done{m_watch};
            m_call();
        }

    private:
        CStepProcessorQueueWatch* m_watch;
        Call m_call;
    };

    CStepProcessorQueueWatch(std::string name, bool enabled,
                             std::shared_ptr<spdlog::logger> logger = nullptr);
    ~CStepProcessorQueueWatch();
    CStepProcessorQueueWatch(const CStepProcessorQueueWatch&) = delete;
    CStepProcessorQueueWatch& operator=(const CStepProcessorQueueWatch&) = delete;

    template <class Call>
    CHandlerWrapper<Call> Wrap(Call call)
    {
        return CHandlerWrapper<Call>(*this, std::move(call));
    }

    /// Takes a sample at the current wall-clock time and writes the QoS line.
    void Tick();
    /// The same at `now` (seconds since the epoch); returns the line written
    /// (empty when the watch is not enabled).
    std::string TickAt(std::int64_t now);

    std::int32_t GetPending() const { return m_pending.load(); }
    std::int32_t GetExecuting() const { return m_executing.load(); }

    static constexpr std::uint16_t kInterval = 60;
    static constexpr std::uint16_t kMaxAge = 1800;

private:
    struct Sample
    {
        std::int64_t time;
        std::int64_t pending;
        std::int64_t executing;
        std::int64_t started;
    };

    bool m_enabled;
    std::string m_name;
    std::shared_ptr<spdlog::logger> m_logger;
    std::atomic<std::int32_t> m_pending{0};
    std::atomic<std::int32_t> m_executing{0};
    std::mutex m_mutex;
    std::uint64_t m_started = 0;
    std::deque<Sample> m_samples;
    std::unique_ptr<CTickGenerator> m_ticks;
};

}  // namespace Brix::Replication
