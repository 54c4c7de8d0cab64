/*
 * Counts received logs by type and agent connections in one-second buckets, and turns the last
 * hour of them into HTML for the status log. There is no timer: each call adds to its bucket, and
 * the first call at least 61 seconds after the last refresh also prunes, sums and writes. Logs and
 * connections have separate buckets, refresh times and mutexes, so neither waits for the other.
 * The sums are taken under the lock, the text is built and written after it.
 */
#include "network/replication/ReplicationStatistics.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <vector>

#include "database/logs/LogTypeRegistry.h"
#include "infrastructure/logging/StatusLogger.h"

namespace Brix::Replication
{

namespace
{

namespace pt = boost::posix_time;

// Bars of the histogram: 360 groups of 10 seconds make 3600 seconds, the hour for which buckets
// are kept.
constexpr std::int64_t kGroups = 360;

// An unset refresh time is due at once, so the first call writes a section. After that a gap of 60
// seconds is not yet due, 61 is.
bool RefreshDue(const pt::ptime& refresh, const pt::ptime& now)
{
    return refresh.is_not_a_date_time() || (now - refresh).total_seconds() >= 61;
}

std::string TimeOfDay(const pt::ptime& time)
{
    const auto day = time.time_of_day();
    return fmt::format("{:02}:{:02}:{:02}", day.hours(), day.minutes(), day.seconds());
}

// "NAME:count<br> " per type, largest count first, without the trailing
// break.
std::string TooltipList(const std::map<std::int32_t, std::uint64_t>& counts)
{
    // The map yields types in ascending order and the stable sort keeps that order among equal
    // counts: 1:5, 2:9, 3:5 becomes 2, 1, 3.
    std::vector<std::pair<std::int32_t, std::uint64_t>> sorted(counts.begin(), counts.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [type, count] : sorted)
        text += Brix::Common::Logs::GetLogTypeName(type) + ":" + std::to_string(count) + "<br> ";
    // Strips single characters found in the break text, not the break as a whole. It stops at the
    // last digit of the final count, so "NAME:5<br> " becomes "NAME:5"; an empty map gives an
    // empty text.
    while (!text.empty() && std::string("<br> ").find(text.back()) != std::string::npos)
        text.pop_back();
    return text;
}

}  // namespace

CReplicationStatistics::CReplicationStatistics(
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status,
    std::shared_ptr<spdlog::logger> logger, Clock clock)
    : m_status(std::move(status)), m_logger(std::move(logger)), m_clock(std::move(clock))
{
}

// Cuts the time to whole seconds, because it is the key of the buckets: calls at 12:00:05.2 and
// 12:00:05.7 must land in the same one. An injected clock takes precedence over UTC.
pt::ptime CReplicationStatistics::Now() const
{
    const auto now = m_clock ? m_clock() : pt::second_clock::universal_time();
    return pt::ptime(now.date(), pt::seconds(now.time_of_day().total_seconds()));
}

std::string CReplicationStatistics::Histogram(const std::map<std::int64_t, std::uint64_t>& groups,
                                              std::uint64_t max, const pt::ptime& now)
{
    std::string html =
        "<style> table.histogram td { align: center; vertical-align: bottom; } table.histogram div "
        "{ background-color: black; display:block; position:relative; width:100%; } </style>"
        "<table class=histogram cellspacing=1 cellpadding=0 width=100% height=200px><tr "
        "height=100%>";
    // Runs from the oldest group to the newest, so time goes from left to right. Groups without an
    // entry still get a bar, which keeps the time axis even.
    for (std::int64_t g = kGroups - 1; g >= 0; --g)
    {
        const auto found = groups.find(g);
        const std::uint64_t sum = found == groups.end() ? 0 : found->second;
        // Height is a whole percentage of the fullest group: 5 of 8 gives 62. An empty group gets
        // 1, and the test of max avoids a division by zero.
        const std::uint64_t height = sum != 0 && max != 0 ? sum * 100 / max : 1;
        // The title spans the ages that fall into the group: g = 2 covers 29 to 20 seconds ago.
        html += "<td><div title='" + std::to_string(sum) + " [" + TimeOfDay(now - pt::seconds(10 * g + 9)) +
                " - " + TimeOfDay(now - pt::seconds(10 * g)) + "]' style='height:" + std::to_string(height) +
                "%;'></div></td>";
    }
    return html + "</tr></table>";
}

// A null counts adds nothing but still lets a due refresh run, so the section can be brought up to
// date without new logs.
void CReplicationStatistics::ProcessLogReceivedLogsStatistics(const LogTypeCounts* counts)
{
    try
    {
        const auto now = Now();
        std::map<std::int32_t, std::uint64_t> minute, hour;
        std::uint64_t minuteTotal = 0, hourTotal = 0, max = 0;
        std::map<std::int64_t, std::uint64_t> groups;
        {
            std::lock_guard lock(m_logsMutex);
            if (counts != nullptr)
            {
                auto& bucket = m_logBuckets[now];
                for (const auto& [type, count] : *counts)
                    bucket[type] += static_cast<std::uint32_t>(count);
            }
            // Comes after the counting, so a call that returns here has still been recorded for
            // the next refresh.
            if (!RefreshDue(m_logsRefresh, now))
                return;
            // A bucket exactly one hour old survives this but is left out below: the hour test is
            // strict, and 3600 / 10 gives group 360, outside the histogram.
            std::erase_if(m_logBuckets,
                          [&](const auto& bucket) { return bucket.first < now - pt::hours(1); });
            // Moved forward before the text is built, so a failure later on is not retried until
            // the next interval has passed.
            m_logsRefresh = now;
            for (const auto& [time, types] : m_logBuckets)
            {
                std::uint64_t total = 0;
                for (const auto& [type, count] : types)
                {
                    total += count;
                    // Strictly newer, so ages 0 to 59 count: exactly 60 one-second buckets.
                    if (time > now - pt::seconds(60))
                        minute[type] += count;
                    if (time > now - pt::hours(1))
                        hour[type] += count;
                }
                if (time > now - pt::seconds(60))
                    minuteTotal += total;
                if (time > now - pt::hours(1))
                    hourTotal += total;
                // Age in seconds to group: 0 to 9 gives 0, 25 gives 2, 3599 gives 359.
                const auto g = (now - time).total_seconds() / 10;
                // Group sums only grow, so the largest running sum seen is also the largest final
                // one.
                if (g < kGroups)
                    max = std::max(max, groups[g] += total);
            }
        }
        // Built from local copies after the lock is released, so formatting does not hold up other
        // threads that count logs. The rates divide by the full window even if counting began
        // later: 90 logs in the last minute show as 1.50 /s.
        const std::string text =
            "Received logs statistics:\n"
            "<style> .lastMinuteText:hover .lastMinuteTooltip { display:block; } .lastMinuteTooltip  { "
            "display: "
            "none; color: white; background: black; font-size: 80%; margin-left: 100px; position: absolute; "
            "z-index: 1000; } </style>"
            "<style> .lastHourText:hover .lastHourTooltip { display:block; } .lastHourTooltip { display: "
            "none; "
            "color: white; background: black; font-size: 80%; margin-left: 100px; position: absolute; "
            "z-index: "
            "1000; } </style>" +
            fmt::format(
                "<div class=\"lastMinuteText\">Received in last minute: {} ({:.2f} /s)<span "
                "class=\"lastMinuteTooltip\"><b>Log types received in last minute:</b><br>{}</span></div>\n",
                minuteTotal, static_cast<double>(minuteTotal) / 60, TooltipList(minute)) +
            fmt::format(
                "<div class=\"lastHourText\">Received in last hour: {} ({:.2f} /s)<span "
                "class=\"lastHourTooltip\"><b>Log types received in last hour:</b><br>{}</span></div>\n",
                hourTotal, static_cast<double>(hourTotal) / 3600, TooltipList(hour)) +
            "History of received logs in last hour (group by 10 seconds): " + Histogram(groups, max, now);
        if (m_status)
            m_status->AddStatusLog(text, "Received logs");
    }
    catch (const std::exception& error)
    {
        m_logger->error(
            "ProcessLogReceivedLogsStatistics: Failed to process received logs statistics with error: {}",
            error.what());
    }
}

// Each call counts one connection, then follows the same refresh steps as the log statistics, with
// a plain count per second instead of a map of types.
void CReplicationStatistics::ProcessConnectionStatistics()
{
    try
    {
        const auto now = Now();
        std::int64_t minuteTotal = 0, minutePeak = 0, hourTotal = 0, hourPeak = 0;
        std::uint64_t max = 0;
        std::map<std::int64_t, std::uint64_t> groups;
        {
            std::lock_guard lock(m_connectionsMutex);
            ++m_connectionBuckets[now];
            if (!RefreshDue(m_connectionsRefresh, now))
                return;
            std::erase_if(m_connectionBuckets,
                          [&](const auto& bucket) { return bucket.first < now - pt::hours(1); });
            m_connectionsRefresh = now;
            for (const auto& [time, count] : m_connectionBuckets)
            {
                if (time > now - pt::seconds(60))
                {
                    minuteTotal += count;
                    // A bucket covers one second, so the largest bucket is the peak rate per
                    // second.
                    minutePeak = std::max(minutePeak, count);
                }
                if (time > now - pt::hours(1))
                {
                    hourTotal += count;
                    hourPeak = std::max(hourPeak, count);
                }
                const auto g = (now - time).total_seconds() / 10;
                if (g < kGroups)
                    max = std::max(max, groups[g] += static_cast<std::uint64_t>(count));
            }
        }
        // Mean and peak can differ widely: 30 connections in the minute, 5 of them in the same
        // second, show as avg 0.50 and max 5.
        const std::string text =
            fmt::format(
                "Received connections statistics: \nConnections in last minute: {} (avg: {:.2f} /s, max: "
                "{} /s)\nConnections in last hour: {} (avg: {:.2f} /s, max: {} /s)\n",
                minuteTotal, static_cast<double>(minuteTotal) / 60, minutePeak, hourTotal,
                static_cast<double>(hourTotal) / 3600, hourPeak) +
            "History of connections in last hour (group by 10 seconds): " + Histogram(groups, max, now);
        if (m_status)
            m_status->AddStatusLog(text, "Connections");
    }
    catch (const std::exception&)
    {
        // A statistics failure never disturbs the connection being counted.
    }
}

}  // namespace Brix::Replication
