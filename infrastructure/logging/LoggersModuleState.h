#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace Products::Common::Brix::TraceLog
{
class IStatusLogger;
}  // namespace Products::Common::Brix::TraceLog

namespace Brix::Common::TraceLog
{

/// The logging scopes: each has one logger named after it (see
/// `LoggersModuleState::GetScopeName`). Scope 10 is reserved and unnamed.
enum class LoggerScope : std::int32_t
{
    Default = 0,
    ConsoleAPI = 1,
    Common = 2,
    Service = 3,
    gRPC = 4,
    Etl = 5,
    Database = 6,
    DGMemStorage = 7,
    Accelerator = 8,
    Authentication = 9,
    Reserved10 = 10,
    FilterAdvisor = 11,
    Replication = 12,
    DataMiner = 13,
    Scheduler = 14,
    Automation = 15,
    Groupeval = 16,
    Encryption = 17,
    Updates = 18,
    Users = 19,
    Cleanup = 20,
    ExportImport = 21,
    Actions = 22,
    ReportPrinter = 23,
    Installers = 24,
    Reports = 25,
    Monitor = 26,
    RemoteInstall = 27,
    LogExport = 28,
    ServerSecurity = 29,
    Policies = 30,
    Repository = 31,
    Symbols = 32,
    PushNotification = 33,
    SysLogSender = 34,
    StaticGroups = 35,
    Tags = 36,
    EmailSender = 37,
    ConfigEngine = 38,
    GrpcConsoleApi = 39,
    PublicApi = 40,
    Hubrpc = 41,
    RestApi = 42,
    WakeUpOnLan = 43,
};

inline constexpr std::int32_t kLoggerScopeCount = 44;

/// Settings of the trace log.
struct TraceLogSettings
{
    /// Path of the trace log (e.g. "<logs>/trace.log").
    std::string traceLogFile;
    /// Path of the console API log; empty: scope 1 writes to the trace log.
    std::string consoleApiLogFile;
    /// A file is rotated before it would grow past this many bytes.
    std::uint64_t maxFileSize = 10485760;
    /// Highest index of a rotated file (rotated files are numbered 0 to this).
    std::uint64_t maxFiles = 100;
    /// Lines at this level (spdlog numbering, 0 trace to 6 off) or above are flushed at once.
    int flushLevel = 4;
    /// All loggers are flushed at least this often; 0: no periodic flush.
    int flushIntervalSeconds = 0;
};

/// The process-wide logging state: one logger per scope, the global level and
/// the status logger. Static functions operate on the one instance, which
/// exists from static initialisation to process exit.
///
/// `InitializeLoggers` and `ReinitializeSharedData` replace the loggers and
/// must run while no other thread asks for loggers; every other function may
/// be called from any thread. Loggers handed out stay valid as long as their
/// holder keeps them, also after a reinitialisation.
class LoggersModuleState
{
public:
    /// The scope's logger. Constant time, no lock, no allocation. Throws
    /// std::runtime_error "LoggersModuleState::GetLoggerForScope: Logging
    /// system not properly initialized or already destructed!" before
    /// `InitializeLoggers`, after `ReinitializeSharedData` or process exit, and
    /// for a scope outside 0..43 or without a logger.
    static std::shared_ptr<spdlog::logger> GetLoggerForScope(std::int32_t scope);
    static std::shared_ptr<spdlog::logger> GetLoggerForScope(LoggerScope scope)
    {
        return GetLoggerForScope(static_cast<std::int32_t>(scope));
    }

    /// Creates the rotating, gzip-archiving file sinks and one logger per
    /// scope writing "%Y-%m-%d %T %l: %n [Thread %t]: [%&] %v" lines (scope 1
    /// to the console API log when one is configured), starts the periodic
    /// flush, marks the state initialised and applies the stored level.
    /// Throws std::runtime_error "LoggersModuleState::SetLogger: Instance not
    /// constructed yet." when the state does not exist, and the sinks' errors
    /// when a log file cannot be opened.
    static void InitializeLoggers(const TraceLogSettings& settings);

    /// Stores the level (spdlog numbering, 0 trace to 6 off) and, when
    /// initialised, sets it on every scope logger.
    static void SetLevel(int level);
    /// The stored level; 6 (off) when there is none.
    static int GetLevel();

    /// The scope's logger name; "LoggerScope_<n>" for a scope without a name.
    static std::string GetScopeName(std::int32_t scope);

    /// The installed status logger. Throws std::runtime_error
    /// "LoggersModuleState::GetStatusLogger: Logging system not properly
    /// initialized or already destructed!" when logging is not set up.
    static std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> GetStatusLogger();

    /// Installs a status logger in place of the current one. Throws
    /// std::runtime_error "LoggersModuleState::SetLogger: Instance not
    /// constructed yet." when the state does not exist.
    static void SetLogger(std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> statusLogger);
    /// Creates a status logger for the page at `pagePath` and installs it.
    static void InitializeStatusLogger(const std::string& pagePath);

    /// Marks the state not initialised, releases the scope loggers, resets the
    /// level to 0, installs a null status logger and stops the periodic flush.
    /// This is also the logging shutdown at the end of the process.
    static void ReinitializeSharedData();
};

/// Validates a trace-log level (0 trace to 5 critical; "Unknown log level."
/// otherwise) and applies it to every scope logger.
void SetTraceLevel(int level);
/// The current trace-log level.
int GetTraceLevel();

/// A logger named "null" that discards every line.
std::shared_ptr<spdlog::logger> CreateNullLogger();

/// Handle on a shared trace logger.
class Logger
{
public:
    /// Throws std::runtime_error "Logger::Logger: Null logger." for an empty logger.
    explicit Logger(std::shared_ptr<spdlog::logger> logger);

    spdlog::logger* operator->() const { return m_logger.get(); }
    spdlog::logger& operator*() const { return *m_logger; }
    const std::shared_ptr<spdlog::logger>& Get() const { return m_logger; }

private:
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Common::TraceLog
