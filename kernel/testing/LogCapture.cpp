/*
 * Attaches one shared in-memory sink to a set of trace loggers when the test program starts, and
 * lets tests search what was logged. The global environment creates the sink before the tests run;
 * each CLogCapture then empties it and reads from it. Because the sink is shared, constructing a
 * second CLogCapture also discards the lines an earlier one could see.
 */
#include "kernel/testing/LogCapture.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Testing
{

namespace
{

namespace TraceLog = Brix::Common::TraceLog;

// Keeps the text of every line logged under the captured scopes.
class CCaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<std::string> Lines()
    {
        // Takes the base class's mutex, which spdlog holds while it calls sink_it_, so the copy is
        // consistent even while other threads log.
        std::lock_guard lock(this->mutex_);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard lock(this->mutex_);
        m_lines.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        // The payload is a view that is valid only during this call, hence the copy. It holds the
        // bare message, without the time or level a formatter would add.
        m_lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

std::shared_ptr<CCaptureSink> g_sink;

// Sets the trace log up once for the whole test program, in a folder of its
// own, with every level written.
class CLoggingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        m_folder =
            std::filesystem::temp_directory_path() / ("brix-module-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        TraceLog::TraceLogSettings settings;
        settings.traceLogFile = (m_folder / "trace.log").string();
        TraceLog::LoggersModuleState::InitializeLoggers(settings);
        TraceLog::LoggersModuleState::SetLevel(0);
        g_sink = std::make_shared<CCaptureSink>();
        for (const auto scope :
             {TraceLog::LoggerScope::Common, TraceLog::LoggerScope::Service, TraceLog::LoggerScope::Scheduler,
              TraceLog::LoggerScope::Symbols, TraceLog::LoggerScope::gRPC, TraceLog::LoggerScope::Replication,
              TraceLog::LoggerScope::Etl, TraceLog::LoggerScope::Authentication,
              TraceLog::LoggerScope::ServerSecurity, TraceLog::LoggerScope::Users,
              TraceLog::LoggerScope::Groupeval, TraceLog::LoggerScope::StaticGroups})
        {
            // A logger's sink list is not locked, so sinks are added here, before tests start
            // logging from other threads.
            TraceLog::LoggersModuleState::GetLoggerForScope(scope)->sinks().push_back(g_sink);
        }
    }
    void TearDown() override
    {
        TraceLog::LoggersModuleState::ReinitializeSharedData();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::filesystem::path m_folder;
};

// Registers during static initialization, ahead of the test run; GoogleTest takes ownership and
// deletes the object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CLoggingEnvironment);

}  // namespace

CLogCapture::CLogCapture()
{
    // A program without the test environment (a benchmark) captures nothing.
    if (g_sink)
        g_sink->Clear();
}

CLogCapture::~CLogCapture() = default;

std::vector<std::string> CLogCapture::Lines() const
{
    return g_sink->Lines();
}

bool CLogCapture::Contains(const std::string& text) const
{
    return Count(text) > 0;
}

int CLogCapture::Count(const std::string& text) const
{
    int count = 0;
    for (const auto& line : Lines())
    {
        // Counts lines, not occurrences: "ab" in the lines "abab" and "ab" gives 2. An empty text
        // matches every line.
        if (line.find(text) != std::string::npos)
        {
            ++count;
        }
    }
    return count;
}

}  // namespace Brix::Testing
