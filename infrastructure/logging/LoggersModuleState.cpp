/*
 * Keeps the process's loggers in a fixed array indexed by scope, so a lookup needs no map and no
 * lock. InitializeLoggers opens the sinks, fills the array and then raises a flag that
 * GetLoggerForScope reads before it touches a slot. The level is stored apart from the loggers, so
 * it can be set before they exist and is applied once they are created. The status logger is
 * swapped and read under its own mutex. ReinitializeSharedData puts everything back to its
 * starting values, after which InitializeLoggers can run again.
 */
#include "infrastructure/logging/LoggersModuleState.h"

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <spdlog/details/periodic_worker.h>
#include <spdlog/sinks/null_sink.h>

#include "infrastructure/logging/GzipArchive.h"
#include "infrastructure/logging/LogFormatters.h"
#include "infrastructure/logging/RotatingArchiveFileSink.h"
#include "infrastructure/logging/ScopedLogContext.h"
#include "infrastructure/logging/StatusLogger.h"

namespace Brix::Common::TraceLog
{

namespace
{

using Products::Common::Brix::TraceLog::CNullStatusLogger;
using Products::Common::Brix::TraceLog::CStatusLogger;
using Products::Common::Brix::TraceLog::IStatusLogger;

// The position in this table is the LoggerScope value, so both must keep the same order. The null
// entry at 10 makes GetScopeName build "LoggerScope_10".
const char* const kScopeNames[kLoggerScopeCount] = {
    "default",     "ConsoleAPI",   "Common",       "Service",          "gRPC",         "Etl",
    "Database",    "DGMemStorage", "Accelerator",  "Authentication",   nullptr,        "FilterAdvisor",
    "Replication", "DataMiner",    "Scheduler",    "Automation",       "Groupeval",    "Encryption",
    "Updates",     "Users",        "Cleanup",      "ExportImport",     "Actions",      "ReportPrinter",
    "Installers",  "Reports",      "Monitor",      "RemoteInstall",    "LogExport",    "ServerSecurity",
    "Policies",    "Repository",   "Symbols",      "PushNotification", "SysLogSender", "StaticGroups",
    "Tags",        "EmailSender",  "ConfigEngine", "GrpcConsoleApi",   "PublicApi",    "Hubrpc",
    "RestApi",     "WakeUpOnLan"};

const char* const kNotInitialized =
    "LoggersModuleState::GetLoggerForScope: Logging system not properly initialized or already destructed!";

using FileSink = ::Brix::rotating_archive_file_sink<std::mutex>;

struct SharedData
{
    int level = 0;
};

// The one logging state. Its flags are zero before its constructor runs and
// after its destructor, so early and late callers get the documented error.
struct State
{
    State() : sharedData(std::make_shared<SharedData>()), statusLogger(std::make_shared<CNullStatusLogger>())
    {
        // Set last, when the shared data and the null status logger exist, because the functions
        // below take this flag as leave to use the members.
        constructed.store(true);
    }
    ~State()
    {
        constructed.store(false);
        initialized.store(false);
        // Destroying the worker joins its thread, so no periodic flush is running while the
        // loggers are released.
        flushWorker.reset();
        for (auto& slot : slots)
        {
            slot.reset();
        }
        statusLogger.reset();
        sharedData.reset();
    }

    std::shared_ptr<SharedData> sharedData;
    std::array<std::shared_ptr<spdlog::logger>, kLoggerScopeCount> slots;
    std::shared_ptr<IStatusLogger> statusLogger;
    std::mutex statusLoggerLock;
    std::unique_ptr<spdlog::details::periodic_worker> flushWorker;
    std::atomic<bool> constructed{false};
    std::atomic<bool> initialized{false};
};

State g_state;

void ApplyLevel(int level)
{
    for (const auto& logger : g_state.slots)
    {
        if (logger)
        {
            logger->set_level(static_cast<spdlog::level::level_enum>(level));
        }
    }
}

}  // namespace

std::shared_ptr<spdlog::logger> LoggersModuleState::GetLoggerForScope(std::int32_t scope)
{
    // The acquire load pairs with the release store in InitializeLoggers: a thread that sees the
    // flag set also sees the filled slots.
    if (g_state.constructed.load(std::memory_order_relaxed) &&
        g_state.initialized.load(std::memory_order_acquire) && scope >= 0 && scope < kLoggerScopeCount)
    {
        // The copy shares ownership, so the caller's logger survives a later reset of the slot.
        std::shared_ptr<spdlog::logger> logger = g_state.slots[static_cast<std::size_t>(scope)];
        if (logger)
        {
            return logger;
        }
    }
    throw std::runtime_error(kNotInitialized);
}

void LoggersModuleState::InitializeLoggers(const TraceLogSettings& settings)
{
    if (!g_state.constructed.load())
    {
        throw std::runtime_error("LoggersModuleState::SetLogger: Instance not constructed yet.");
    }
    // The old worker holds its own references to the previous sinks, so it is stopped first; with
    // an interval of 0 no worker takes its place. If opening a file below throws, earlier loggers
    // stay in their slots but are no longer flushed periodically.
    g_state.flushWorker.reset();

    // The last argument is false, so an existing trace log is continued rather than rotated on
    // opening.
    auto traceSink = std::make_shared<FileSink>(settings.traceLogFile, settings.maxFileSize,
                                                settings.maxFiles, ".gz", CompressRotatedFile, false);
    traceSink->set_formatter(MakeTraceLogFormatter());
    std::vector<spdlog::sink_ptr> sinks{traceSink};

    // Without a separate file, scope 1 shares the trace sink itself. One sink means one mutex and
    // one byte count for the file, which its rotation depends on.
    spdlog::sink_ptr consoleApiSink = traceSink;
    if (!settings.consoleApiLogFile.empty())
    {
        // Here the last argument is true: a non-empty console API log is rotated and archived on
        // opening, so each initialisation starts with an empty file.
        auto sink = std::make_shared<FileSink>(settings.consoleApiLogFile, settings.maxFileSize,
                                               settings.maxFiles, ".gz", CompressRotatedFile, true);
        sink->set_formatter(MakeTraceLogFormatter());
        consoleApiSink = sink;
        sinks.push_back(sink);
    }

    const auto flushLevel = static_cast<spdlog::level::level_enum>(settings.flushLevel);
    for (std::int32_t scope = 0; scope < kLoggerScopeCount; ++scope)
    {
        // All scopes share one or two sinks; the lines of different scopes are told apart by the
        // logger name, which the formatter prints.
        auto sink = scope == static_cast<std::int32_t>(LoggerScope::ConsoleAPI) ? consoleApiSink : traceSink;
        auto logger = std::make_shared<spdlog::logger>(GetScopeName(scope), sink);
        logger->flush_on(flushLevel);
        g_state.slots[static_cast<std::size_t>(scope)] = std::move(logger);
    }

    if (settings.flushIntervalSeconds > 0)
    {
        // The lambda copies the vector and so keeps the sinks alive for as long as the worker
        // exists. It flushes each sink once per interval instead of going through 44 loggers that
        // share them.
        g_state.flushWorker = std::make_unique<spdlog::details::periodic_worker>(
            [sinks]
            {
                for (const auto& sink : sinks)
                {
                    sink->flush();
                }
            },
            std::chrono::seconds(settings.flushIntervalSeconds));
    }

    // Must come after the last slot is written, since lookups take no lock and trust this flag.
    g_state.initialized.store(true, std::memory_order_release);
    // New spdlog loggers start at info, so the stored level has to be applied to them, including
    // one set before initialisation.
    ApplyLevel(GetLevel());
}

void LoggersModuleState::SetLevel(int level)
{
    if (!g_state.constructed.load())
    {
        return;
    }
    if (g_state.sharedData)
    {
        // Stored even when there are no loggers yet; InitializeLoggers picks it up through
        // GetLevel.
        g_state.sharedData->level = level;
    }
    if (g_state.initialized.load())
    {
        ApplyLevel(level);
    }
}

int LoggersModuleState::GetLevel()
{
    if (!g_state.constructed.load() || !g_state.sharedData)
    {
        return 6;
    }
    return g_state.sharedData->level;
}

std::string LoggersModuleState::GetScopeName(std::int32_t scope)
{
    // Out-of-range numbers are accepted too: 44 gives "LoggerScope_44" and -1 gives
    // "LoggerScope_-1".
    if (scope >= 0 && scope < kLoggerScopeCount && kScopeNames[scope] != nullptr)
    {
        return kScopeNames[scope];
    }
    return "LoggerScope_" + std::to_string(scope);
}

std::shared_ptr<IStatusLogger> LoggersModuleState::GetStatusLogger()
{
    if (!g_state.constructed.load() || !g_state.initialized.load())
    {
        throw std::runtime_error(
            "LoggersModuleState::GetStatusLogger: Logging system not properly initialized or already "
            "destructed!");
    }
    // The lock covers only the copy of the pointer. The caller then shares ownership, so a
    // concurrent SetLogger cannot destroy the logger it is using.
    std::lock_guard<std::mutex> guard(g_state.statusLoggerLock);
    return g_state.statusLogger;
}

void LoggersModuleState::SetLogger(std::shared_ptr<IStatusLogger> statusLogger)
{
    if (!g_state.constructed.load())
    {
        throw std::runtime_error("LoggersModuleState::SetLogger: Instance not constructed yet.");
    }
    std::shared_ptr<IStatusLogger> previous;
    {
        std::lock_guard<std::mutex> guard(g_state.statusLoggerLock);
        previous = std::exchange(g_state.statusLogger, std::move(statusLogger));
    }
    // The previous logger is released outside the lock: its destructor joins
    // its writer thread.
    previous.reset();
}

void LoggersModuleState::InitializeStatusLogger(const std::string& pagePath)
{
    if (!g_state.constructed.load())
    {
        throw std::runtime_error("LoggersModuleState::SetLogger: Instance not constructed yet.");
    }
    // The new logger is built before SetLogger takes the lock; if its constructor throws, the
    // current one stays installed.
    SetLogger(std::make_shared<CStatusLogger>(pagePath));
}

void LoggersModuleState::ReinitializeSharedData()
{
    if (!g_state.constructed.load())
    {
        return;
    }
    // Cleared before the slots are emptied, so that later lookups are refused by the flag.
    g_state.initialized.store(false);
    g_state.sharedData = std::make_shared<SharedData>();
    for (auto& slot : g_state.slots)
    {
        slot.reset();
    }
    // Going through SetLogger releases the previous status logger outside the lock here as well.
    SetLogger(std::make_shared<CNullStatusLogger>());
    g_state.flushWorker.reset();
}

void SetTraceLevel(int level)
{
    // Validation comes first, so a bad value throws and changes nothing. Level 6 (off) is rejected
    // here, although SetLevel accepts it.
    LoggersModuleState::SetLevel(ValidateLogLevel(level));
}

int GetTraceLevel()
{
    return LoggersModuleState::GetLevel();
}

std::shared_ptr<spdlog::logger> CreateNullLogger()
{
    // Built directly and independent of the shared state, so it can be used before
    // InitializeLoggers.
    return std::make_shared<spdlog::logger>("null", std::make_shared<spdlog::sinks::null_sink_mt>());
}

Logger::Logger(std::shared_ptr<spdlog::logger> logger) : m_logger(std::move(logger))
{
    // Rejecting null here is what lets the dereferencing operators do without a check.
    if (!m_logger)
    {
        throw std::runtime_error("Logger::Logger: Null logger.");
    }
}

}  // namespace Brix::Common::TraceLog
