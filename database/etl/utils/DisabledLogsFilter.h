#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace spdlog
{
class logger;
}

namespace Products::Common::Brix::TraceLog
{
class IStatusLogger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// The log types switched off through QUOR_LOG_BLACKLIST (log type numbers
/// separated by ","), read once at construction, with the counts of logs
/// dropped because of them and the "Disabled Logs" status section. Takes no
/// lock: each user serialises its calls.
class CETLDisabledLogsFilter
{
public:
    using Clock = std::function<std::int64_t()>;

    /// Reads the variable; a non-empty list reports at once.
    CETLDisabledLogsFilter();
    /// The same with the status logger and the clock (nanoseconds of the
    /// system clock) given.
    CETLDisabledLogsFilter(std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status,
                           Clock clock);

    /// The types the variable names; items that are no whole decimal number
    /// are skipped. Writes "These logs are disabled NAME, NAME.\n" to
    /// `description` when the set is not empty.
    std::set<std::int32_t> GetDisabledLogTypes(std::ostream& description);

    bool IsDisabled(std::int32_t logType) const { return m_disabled.count(logType) != 0; }
    void AddDisabledLogs(std::int32_t logType, std::uint64_t count);
    /// Writes the section when a report is pending, at most every 15 seconds.
    void ReportDisabledLogs();

    const std::string& GetMessage() const { return m_message; }
    const std::set<std::int32_t>& GetDisabledTypes() const { return m_disabled; }

private:
    void Initialize();

    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> m_status;
    Clock m_clock;
    std::string m_message;
    std::int64_t m_lastReport = 0;
    std::set<std::int32_t> m_disabled;
    std::map<std::int32_t, std::uint64_t> m_counts;
    bool m_reportPending = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
