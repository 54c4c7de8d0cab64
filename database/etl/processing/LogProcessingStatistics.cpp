/*
 * Collects ETL counts and times per log type in one-minute slots and turns them into a text
 * report. AddRecord fills the slots; Flush limits its own rate, drops old slots and hands the text
 * of ReportText to the status logger. Nothing here runs by itself, so old slots go only when Flush
 * is called. The current minute and the rate limit come from the same clock.
 */
#include "database/etl/processing/LogProcessingStatistics.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <vector>

#include "database/logs/LogTypeRegistry.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr std::uint64_t kNanosecondsPerMinute = 60'000'000'000ULL;
constexpr const char* kSection = "Log duration statistics";

std::chrono::nanoseconds SteadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

}  // namespace

CLogProcessingStatistics::CLogProcessingStatistics(
    std::shared_ptr<spdlog::logger> logger, Clock clock,
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status)
    : m_logger(std::move(logger)),
      m_clock(clock ? std::move(clock) : Clock(&SteadyNow)),
      m_status(std::move(status))
{
}

std::uint64_t CLogProcessingStatistics::CurrentMinute() const
{
    // Whole minutes since the clock's start: 125 seconds give minute 2.
    return static_cast<std::uint64_t>(m_clock().count()) / kNanosecondsPerMinute;
}

void CLogProcessingStatistics::AddRecord(std::int32_t logType, std::uint64_t milliseconds,
                                         std::uint64_t count, std::uint64_t minute)
{
    // Both index operators create a missing entry with zero totals, so the first record of a
    // minute or log type needs no special case.
    auto& totals = m_minutes[minute == 0 ? CurrentMinute() : minute][logType];
    totals.count += count;
    totals.milliseconds += milliseconds;
}

void CLogProcessingStatistics::Flush()
{
    const auto now = m_clock();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // Zero means no flush yet, so the first call passes. After a report at second 100, calls
    // return here up to second 114 and pass from 115 on.
    if (m_lastFlush != 0 && seconds - m_lastFlush < kFlushIntervalSeconds)
        return;
    const std::uint64_t minute = static_cast<std::uint64_t>(now.count()) / kNanosecondsPerMinute;
    // The addition stands on the left because the minutes are unsigned: subtracting kKeptMinutes
    // from `minute` would wrap around in the clock's first hour. At minute 100, minute 40 stays
    // and minute 39 goes.
    std::erase_if(m_minutes, [&](const auto& entry) { return entry.first + kKeptMinutes < minute; });
    try
    {
        const auto status =
            m_status ? m_status : Brix::Common::TraceLog::LoggersModuleState::GetStatusLogger();
        const std::string text = ReportText();
        m_lastFlush = seconds;
        if (!text.empty())
            status->AddStatusLog(text, kSection);
    }
    catch (const std::exception& error)
    {
        if (m_logger)
            m_logger->warn("Cant flush statistics because of error: {}", error.what());
    }
}

std::string CLogProcessingStatistics::ReportText() const
{
    std::map<std::int32_t, Totals> sums;
    for (const auto& [minute, types] : m_minutes)
        for (const auto& [type, totals] : types)
        {
            sums[type].count += totals.count;
            sums[type].milliseconds += totals.milliseconds;
        }
    std::vector<std::pair<std::int32_t, Totals>> items(sums.begin(), sums.end());
    // Longest total time first. The sort is stable and the map was ordered, so equal times stay in
    // ascending log type order.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b)
                     { return a.second.milliseconds > b.second.milliseconds; });

    std::string text = "Logs Replication statistics for last " + std::to_string(kKeptMinutes) +
                       " minutes, updated at least every " + std::to_string(kFlushIntervalSeconds) +
                       " seconds";
    Totals all;
    for (const auto& [type, totals] : items)
    {
        // A log type seen only with empty lists says nothing about its cost.
        if (totals.count == 0)
            continue;
        // Integer division drops the fraction: 1000 ms for 300 logs prints 3. The check above
        // keeps the divisor from being zero.
        text += "\n" + Brix::Common::Logs::GetLogTypeName(type) +
                ": Total time: " + std::to_string(totals.milliseconds) +
                " miliseconds, count: " + std::to_string(totals.count) +
                ", one process time: " + std::to_string(totals.milliseconds / totals.count);
        all.count += totals.count;
        all.milliseconds += totals.milliseconds;
    }
    // Log types skipped above are missing from these sums too. The seconds are cut, not rounded:
    // 1999 ms print as 1.
    text += "\nTotal time: " + std::to_string(all.milliseconds / 1000) +
            "seconds, Total count: " + std::to_string(all.count);
    return text;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
