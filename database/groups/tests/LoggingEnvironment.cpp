// The trace log that the storage's scope logger needs, in a folder of the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "infrastructure/logging/LoggersModuleState.h"

namespace
{

using Brix::Common::TraceLog::LoggersModuleState;

// GoogleTest runs SetUp once before the first test and TearDown once after the last, so all tests
// share one log.
class CLoggingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The process id keeps runs that go on at the same time out of each other's folder.
        m_folder =
            std::filesystem::temp_directory_path() / ("brix-groups-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        Brix::Common::TraceLog::TraceLogSettings settings;
        settings.traceLogFile = (m_folder / "trace.log").string();
        LoggersModuleState::InitializeLoggers(settings);
        LoggersModuleState::SetLevel(0);
    }
    void TearDown() override
    {
        LoggersModuleState::ReinitializeSharedData();
        std::error_code ignored;
        // With an error code the removal does not throw, so a leftover folder cannot fail the run.
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::filesystem::path m_folder;
};

// Registered during static initialization, before RUN_ALL_TESTS. GoogleTest owns the object and
// deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CLoggingEnvironment);

}  // namespace
