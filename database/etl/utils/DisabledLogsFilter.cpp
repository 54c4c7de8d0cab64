/*
 * Reads the log types to switch off from an environment variable, counts the logs dropped because
 * of them and writes both to a status section. Construction reads the variable and, if it names a
 * type, makes the first report. After that the set of types stays fixed while the counts grow.
 * Adding a count marks a report as pending, but the text is written when the report method is
 * called and its interval has passed.
 */
#include "database/etl/utils/DisabledLogsFilter.h"

#include <spdlog/spdlog.h>

#include <boost/algorithm/string/trim.hpp>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "database/logs/LogTypeRegistry.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

namespace
{

// In nanoseconds, like the clock's readings.
constexpr std::int64_t kReportInterval = 15'000'000'000LL;
constexpr std::int64_t kHour = 3600'000'000'000LL;

std::int64_t SystemNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A whole decimal number with an optional sign, nothing else.
bool ParseItem(const std::string& item, std::int64_t& value)
{
    // Blanks are not skipped: "129, 93" splits into "129" and " 93", and the second item is
    // refused for its leading blank.
    std::size_t i = 0;
    if (i < item.size() && (item[i] == '+' || item[i] == '-'))
        ++i;
    if (i == item.size())
        return false;
    for (std::size_t j = i; j < item.size(); ++j)
        if (item[j] < '0' || item[j] > '9')
            return false;
    try
    {
        // The item is known to be a sign and digits by now, so the one error left is a number too
        // large for 64 bits.
        value = std::stoll(item);
        return true;
    }
    catch (const std::out_of_range&)
    {
        return false;
    }
}

std::string TypeName(std::int32_t type)
{
    return Brix::Common::Logs::GetLogTypeName(type);
}

}  // namespace

CETLDisabledLogsFilter::CETLDisabledLogsFilter() : CETLDisabledLogsFilter(nullptr, {}) {}

CETLDisabledLogsFilter::CETLDisabledLogsFilter(
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status, Clock clock)
    : m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Etl)),
      m_status(std::move(status)),
      m_clock(clock ? std::move(clock) : Clock(&SystemNanoseconds))
{
    if (!m_status)
        m_status = Brix::Common::TraceLog::LoggersModuleState::GetStatusLogger();
    // Comes last because it uses the logger, the status logger and the clock.
    Initialize();
}

void CETLDisabledLogsFilter::Initialize()
{
    // Dated an hour back so that the interval does not hold up the first report.
    m_lastReport = m_clock() - kHour;
    std::ostringstream description;
    m_disabled = GetDisabledLogTypes(description);
    m_message = boost::algorithm::trim_copy_if(description.str(), boost::algorithm::is_any_of(" \t\r\n"));
    if (!m_message.empty())
    {
        // Set by hand, since no logs have been counted yet and the report would otherwise return
        // at once.
        m_reportPending = true;
        ReportDisabledLogs();
    }
}

std::set<std::int32_t> CETLDisabledLogsFilter::GetDisabledLogTypes(std::ostream& description)
{
    // The set sorts the types and drops repeats: "129,93,129" gives 93 and 129, and the names
    // follow that order.
    std::set<std::int32_t> types;
    try
    {
        const char* value = std::getenv("QUOR_LOG_BLACKLIST");
        if (value == nullptr)
            return types;
        const std::string text = value;
        std::size_t start = 0;
        while (true)
        {
            const auto comma = text.find(',', start);
            const std::string item =
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            std::int64_t number = 0;
            // A number outside the range of log type numbers names no type.
            if (ParseItem(item, number) && number >= INT32_MIN && number <= INT32_MAX)
                types.insert(static_cast<std::int32_t>(number));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        if (!types.empty())
        {
            description << "These logs are disabled ";
            bool first = true;
            for (const auto type : types)
            {
                description << (first ? "" : ", ") << TypeName(type);
                first = false;
            }
            description << ".\n";
        }
    }
    catch (const std::exception& error)
    {
        m_logger->error("CETLDisabledLogsFilter::GetDisabledLogTypes: {}", error.what());
        // After an error no log type is treated as disabled, so logs are kept rather than dropped.
        types.clear();
    }
    return types;
}

void CETLDisabledLogsFilter::AddDisabledLogs(std::int32_t logType, std::uint64_t count)
{
    m_counts[logType] += count;
    m_reportPending = true;
}

void CETLDisabledLogsFilter::ReportDisabledLogs()
{
    const auto now = m_clock();
    if (!m_reportPending || now - m_lastReport < kReportInterval)
        return;
    m_lastReport = now;
    std::string text = "Disabled Logs\n" + m_message;
    // The counts are totals since construction: 3 logs and later 2 more of one type are shown as
    // 5.
    for (const auto& [type, count] : m_counts)
        text += "\n" + TypeName(type) + ": " + std::to_string(count) + " logs disabled";
    if (m_status)
        m_status->AddStatusLog(text, "Disabled Logs");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
