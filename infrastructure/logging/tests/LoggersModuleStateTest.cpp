/*
 * Tests the process-wide logger registry: its state before initialisation, scope names, line
 * layout, output files, levels, flushing and the status logger. The registry is static and
 * outlives a single test, so the fixture resets it before and after each one. Tests that check log
 * text build settings with paths from the fixture, initialise, log, flush and then read the file
 * back. The last two tests cover the null logger and the logger handle without the registry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>

#include "TempDir.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/ScopedLogContext.h"
#include "infrastructure/logging/StatusLogger.h"

using namespace Brix::Common::TraceLog;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{

const std::string kNotInitialized =
    "LoggersModuleState::GetLoggerForScope: Logging system not properly initialized or already destructed!";

// Used for an unset registry and for a scope out of range, since both give the same message.
void ExpectNotInitialized(std::int32_t scope)
{
    try
    {
        LoggersModuleState::GetLoggerForScope(scope);
        ADD_FAILURE() << "no error for scope " << scope;
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(error.what(), kNotInitialized) << "scope " << scope;
    }
}

class LoggersModuleStateTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        LoggersModuleState::ReinitializeSharedData();
    }
    void TearDown() override
    {
        // Done in the reverse order of SetUp, so the registry lets go of its loggers before the
        // base class tears down.
        LoggersModuleState::ReinitializeSharedData();
        TempDirTest::TearDown();
    }
    // Without the flag consoleApiLogFile keeps its default value.
    TraceLogSettings Settings(bool consoleApiLog = false) const
    {
        TraceLogSettings settings;
        settings.traceLogFile = PathOf("trace.log");
        if (consoleApiLog)
        {
            settings.consoleApiLogFile = PathOf("ConsoleApi/consoleapi.log");
        }
        return settings;
    }
    // Needs an initialised registry, because GetLoggerForScope throws otherwise. Written lines can
    // sit in a buffer until a flush, so tests call this before they read the files.
    void FlushAll() const
    {
        for (std::int32_t scope = 0; scope < kLoggerScopeCount; ++scope)
        {
            LoggersModuleState::GetLoggerForScope(scope)->flush();
        }
    }
};

TEST_F(LoggersModuleStateTest, EveryScopeFailsBeforeInitialisation)
{
    // Runs one past each end, so the out-of-range scopes -1 and kLoggerScopeCount are tried too.
    for (std::int32_t scope = -1; scope <= kLoggerScopeCount; ++scope)
    {
        ExpectNotInitialized(scope);
    }
    try
    {
        LoggersModuleState::GetStatusLogger();
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(
            error.what(),
            "LoggersModuleState::GetStatusLogger: Logging system not properly initialized or already "
            "destructed!");
    }
}

TEST_F(LoggersModuleStateTest, ScopesCarryTheirNames)
{
    LoggersModuleState::InitializeLoggers(Settings());
    // Scope 10 is in range but has a generated name. GetScopeName also builds such a name for 44
    // and -1, for which GetLoggerForScope throws.
    const struct
    {
        std::int32_t scope;
        const char* name;
    } cases[] = {{0, "default"},         {1, "ConsoleAPI"},     {2, "Common"},
                 {3, "Service"},         {4, "gRPC"},           {9, "Authentication"},
                 {10, "LoggerScope_10"}, {11, "FilterAdvisor"}, {33, "PushNotification"},
                 {38, "ConfigEngine"},   {43, "WakeUpOnLan"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(LoggersModuleState::GetLoggerForScope(c.scope)->name(), c.name);
        EXPECT_EQ(LoggersModuleState::GetScopeName(c.scope), c.name);
    }
    EXPECT_EQ(LoggersModuleState::GetLoggerForScope(LoggerScope::Common)->name(), "Common");
    EXPECT_EQ(LoggersModuleState::GetScopeName(44), "LoggerScope_44");
    EXPECT_EQ(LoggersModuleState::GetScopeName(-1), "LoggerScope_-1");
    ExpectNotInitialized(44);
    ExpectNotInitialized(-1);
}

TEST_F(LoggersModuleStateTest, LinesFollowThePattern)
{
    // Set before the loggers exist, so initialisation has to pick the level up. Level 2 is
    // spdlog's info, which drops the debug line below.
    LoggersModuleState::SetLevel(2);
    LoggersModuleState::InitializeLoggers(Settings());
    auto logger = LoggersModuleState::GetLoggerForScope(2);
    logger->info("plain {}", 1);
    {
        CScopedLogContext context({{"method", "AuthLogin"}, {"enrollment-id", "42"}});
        logger->warn("with context");
    }
    logger->debug("below the level");
    logger->error("after");
    FlushAll();

    const std::string content = ReadFile(PathOf("trace.log"));
    // Line breaks inside the raw string are part of the pattern. regex_match has to cover the
    // whole text, so an extra line, such as the debug one, fails the test. The context keys come
    // in map order, "enrollment-id" before "method", although they were given the other way round.
    const std::regex pattern(
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} info: Common \[Thread \d+\]: \[\] plain 1
\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} warning: Common \[Thread \d+\]: \[enrollment-id:42 method:AuthLogin\] with context
\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} error: Common \[Thread \d+\]: \[\] after
)");
    EXPECT_TRUE(std::regex_match(content, pattern)) << content;
}

TEST_F(LoggersModuleStateTest, ConsoleApiScopeWritesToItsOwnFile)
{
    LoggersModuleState::InitializeLoggers(Settings(true));
    LoggersModuleState::GetLoggerForScope(LoggerScope::ConsoleAPI)->error("console line");
    LoggersModuleState::GetLoggerForScope(LoggerScope::Database)->error("database line");
    FlushAll();
    const std::string console = ReadFile(PathOf("ConsoleApi/consoleapi.log"));
    const std::string trace = ReadFile(PathOf("trace.log"));
    EXPECT_THAT(console, HasSubstr("error: ConsoleAPI [Thread "));
    // Each file is checked for its own line and for the absence of the other's.
    EXPECT_THAT(console, Not(HasSubstr("database line")));
    EXPECT_THAT(trace, HasSubstr("error: Database [Thread "));
    EXPECT_THAT(trace, Not(HasSubstr("console line")));
}

TEST_F(LoggersModuleStateTest, ReinitialisationEndsLoggingButHeldLoggersStillWrite)
{
    LoggersModuleState::InitializeLoggers(Settings());
    // This handle shares ownership of the logger, which is why the write after the reset still
    // reaches the file.
    auto held = LoggersModuleState::GetLoggerForScope(2);
    LoggersModuleState::ReinitializeSharedData();
    for (std::int32_t scope = 0; scope < kLoggerScopeCount; ++scope)
    {
        ExpectNotInitialized(scope);
    }
    EXPECT_THROW(LoggersModuleState::GetStatusLogger(), std::runtime_error);
    EXPECT_EQ(LoggersModuleState::GetLevel(), 0);
    held->error("still written");
    held->flush();
    EXPECT_THAT(ReadFile(PathOf("trace.log")), HasSubstr("still written"));
}

TEST_F(LoggersModuleStateTest, LevelIsStoredAndApplied)
{
    LoggersModuleState::SetLevel(4);
    LoggersModuleState::InitializeLoggers(Settings());
    EXPECT_EQ(LoggersModuleState::GetLoggerForScope(5)->level(), spdlog::level::err);
    // Has to reach loggers that already exist; 1 is spdlog's debug level.
    SetTraceLevel(1);
    EXPECT_EQ(GetTraceLevel(), 1);
    for (std::int32_t scope = 0; scope < kLoggerScopeCount; ++scope)
    {
        EXPECT_EQ(LoggersModuleState::GetLoggerForScope(scope)->level(), spdlog::level::debug);
    }
    for (int bad : {6, -1})
    {
        try
        {
            SetTraceLevel(bad);
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Unknown log level.");
        }
    }
    // The refused values left the stored level as it was.
    EXPECT_EQ(GetTraceLevel(), 1);
}

TEST_F(LoggersModuleStateTest, StatusLoggerIsNullUntilInstalled)
{
    LoggersModuleState::InitializeLoggers(Settings());
    auto initial = LoggersModuleState::GetStatusLogger();
    ASSERT_NE(initial, nullptr);
    // dynamic_cast gives a null pointer when the object is of another type, so a non-null result
    // proves the class.
    EXPECT_NE(dynamic_cast<Products::Common::Brix::TraceLog::CNullStatusLogger*>(initial.get()), nullptr);
    LoggersModuleState::InitializeStatusLogger(PathOf("status.html"));
    auto installed = LoggersModuleState::GetStatusLogger();
    EXPECT_NE(dynamic_cast<Products::Common::Brix::TraceLog::CStatusLogger*>(installed.get()), nullptr);
    // Drops the test's own reference so that it does not keep the status logger alive past the
    // reset.
    installed.reset();
    LoggersModuleState::ReinitializeSharedData();
    LoggersModuleState::InitializeLoggers(Settings());
    EXPECT_NE(dynamic_cast<Products::Common::Brix::TraceLog::CNullStatusLogger*>(
                  LoggersModuleState::GetStatusLogger().get()),
              nullptr);
}

TEST_F(LoggersModuleStateTest, PeriodicFlushWritesWithoutExplicitFlush)
{
    TraceLogSettings settings = Settings();
    // 6 is spdlog's "off", above the level of the info line, so the message itself cannot trigger
    // the flush and the one-second timer has to.
    settings.flushLevel = 6;
    settings.flushIntervalSeconds = 1;
    LoggersModuleState::SetLevel(2);
    LoggersModuleState::InitializeLoggers(settings);
    LoggersModuleState::GetLoggerForScope(3)->info("flushed by the worker");
    // Wait for the worker (at most a few intervals), not for a fixed time.
    for (int i = 0; i < 100 && ReadFile(PathOf("trace.log")).empty(); ++i)
    {
        // At 50 ms a round, 100 rounds allow 5 seconds for the one-second flush, and the loop ends
        // as soon as the file has content.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_THAT(ReadFile(PathOf("trace.log")), HasSubstr("flushed by the worker"));
}

TEST(NullLoggerTest, DiscardsEverything)
{
    auto logger = CreateNullLogger();
    EXPECT_EQ(logger->name(), "null");
    EXPECT_NO_THROW(logger->critical("dropped {}", 1));
}

TEST(LoggerHandleTest, RefusesAnEmptyLogger)
{
    try
    {
        // The constructor has to throw here, so the next line runs only when the null pointer was
        // accepted.
        Logger handle{std::shared_ptr<spdlog::logger>()};
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Logger::Logger: Null logger.");
    }
    Logger handle(CreateNullLogger());
    EXPECT_EQ(handle->name(), "null");
}

}  // namespace
