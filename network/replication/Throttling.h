#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Products::Common::Brix::TraceLog
{
class IStatusLogger;
}

namespace Brix::Replication
{

/// Refuses log publishing while more logs wait unprocessed in the intake
/// queue than the maximum, for at least the minimum throttle time once it
/// starts. Each change of state rewrites the "Replication Throttling" status
/// section. Safe on any thread.
class CThrottling
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// Reads QUOR_REPLICATION_MAX_UNPROCESSED_LOGS (default 1,000,000) and
    /// QUOR_REPLICATION_MIN_THROTTLE_TIME_SECONDS (default 40); a value that
    /// is not a whole decimal number gives the default.
    static std::shared_ptr<CThrottling> CreateFromEnvironment(
        std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status, Clock clock = {});
    /// A signed decimal number, digit grouping of the global locale accepted;
    /// empty when the text is anything else or does not fit.
    static std::optional<std::int64_t> ParseNumber(const std::string& text);

    /// The minimum throttle time is clamped to the range of nanoseconds.
    CThrottling(std::int64_t maximum, std::int64_t minimumSeconds,
                std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status, Clock clock = {});

    /// Records the count of unprocessed logs and switches the state.
    void Update(std::int64_t unprocessed);
    bool IsThrottled();

    std::int64_t GetMaximum() const { return m_maximum; }
    std::chrono::nanoseconds GetMinimumThrottleTime() const { return m_minimum; }

    static constexpr std::int64_t kDefaultMaximum = 1000000;
    static constexpr std::int64_t kDefaultMinimumSeconds = 40;

private:
    bool Rule() const;

    std::int64_t m_maximum;
    std::chrono::nanoseconds m_minimum;
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> m_status;
    Clock m_clock;
    std::mutex m_mutex;
    std::int64_t m_unprocessed = 0;
    bool m_throttling = false;
    std::chrono::steady_clock::time_point m_until{};
};

}  // namespace Brix::Replication
