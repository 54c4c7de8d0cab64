#include "database/tags/blockstore/tests/StoreLogCapture.h"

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

class CCaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<std::string> Lines()
    {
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
        m_lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

std::shared_ptr<CCaptureSink> g_sink;

class CLoggingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_folder =
            std::filesystem::temp_directory_path() / ("brix-tagstore-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        TraceLog::TraceLogSettings settings;
        settings.traceLogFile = (m_folder / "trace.log").string();
        TraceLog::LoggersModuleState::InitializeLoggers(settings);
        TraceLog::LoggersModuleState::SetLevel(0);
        g_sink = std::make_shared<CCaptureSink>();
        for (const auto scope : {TraceLog::LoggerScope::Database, TraceLog::LoggerScope::Tags})
            TraceLog::LoggersModuleState::GetLoggerForScope(scope)->sinks().push_back(g_sink);
    }
    void TearDown() override
    {
        TraceLog::LoggersModuleState::ReinitializeSharedData();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::filesystem::path m_folder;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CLoggingEnvironment);

}  // namespace

CStoreLogCapture::CStoreLogCapture()
{
    g_sink->Clear();
}

std::vector<std::string> CStoreLogCapture::Lines() const
{
    return g_sink->Lines();
}

std::vector<std::string> CStoreLogCapture::LinesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : Lines())
    {
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    }
    return found;
}

}  // namespace Brix::Testing
