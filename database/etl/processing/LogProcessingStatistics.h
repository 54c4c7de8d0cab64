#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace spdlog
{
class logger;
}

namespace Products::Common::Brix::TraceLog
{
class IStatusLogger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// How long the ETL took per log type and how many logs it handled, by
/// minute, with the summary of the last hour written to the status section
/// "Log duration statistics" at most every 15 seconds. Not synchronised:
/// the logs ETL mapper calls it from one thread at a time.
class CLogProcessingStatistics
{
public:
    /// The monotonic clock (time since an arbitrary start).
    using Clock = std::function<std::chrono::nanoseconds()>;

    struct Totals
    {
        std::uint64_t count = 0;
        std::uint64_t milliseconds = 0;
    };

    /// `logger` takes the warning of a failed report; `clock` replaces the
    /// steady clock; `status` replaces the process's status logger, which is
    /// otherwise fetched at every report.
    explicit CLogProcessingStatistics(
        std::shared_ptr<spdlog::logger> logger, Clock clock = {},
        std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status = {});

    /// Adds `count` logs that took `milliseconds` to the log type's totals of
    /// `minute` (a minute of the clock; 0 is the current one).
    void AddRecord(std::int32_t logType, std::uint64_t milliseconds, std::uint64_t count,
                   std::uint64_t minute = 0);
    /// Drops minutes older than an hour and writes the report, unless the
    /// last report is less than 15 seconds old. A failed report is logged as
    /// a warning and tried again by the next flush.
    void Flush();

    /// The report text over the minutes held now.
    std::string ReportText() const;
    std::uint64_t CurrentMinute() const;

    static constexpr std::int64_t kFlushIntervalSeconds = 15;
    static constexpr std::uint64_t kKeptMinutes = 60;

private:
    std::int64_t m_lastFlush = 0;
    std::unordered_map<std::uint64_t, std::unordered_map<std::int32_t, Totals>> m_minutes;
    std::shared_ptr<spdlog::logger> m_logger;
    Clock m_clock;
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> m_status;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
