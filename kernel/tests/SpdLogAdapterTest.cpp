/*
 * Checks SpdLogAdapter against a sink that records what reaches it. The fixture starts the logger
 * module with a trace file in a temporary directory, sets the trace level to 2 and wraps a logger
 * whose one sink is the recorder. Each test builds its adapter from that logger, writes lines and
 * compares the recorded levels and texts. The trace level is shared by the process, so SetUp sets
 * it afresh and TearDown resets the module's data.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/core/SpdLogAdapter.h"
#include "kernel/testing/TempDirectory.h"

using Brix::Common::TraceLog::LoggersModuleState;
using Products::Common::Brix::TraceLog::SpdLogAdapter;

namespace
{

struct Line
{
    int level;
    std::string text;
    bool operator==(const Line&) const = default;
};

// The base class locks mutex_ around sink_it_, so Lines takes the same mutex and returns a copy.
class CLineSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<Line> Lines()
    {
        std::lock_guard lock(mutex_);
        return m_lines;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        // The payload is the bare message without spdlog's pattern. It is a view that is not
        // zero-terminated and does not outlive the call, hence the copy with an explicit size.
        m_lines.push_back(
            {static_cast<int>(message.level), std::string(message.payload.data(), message.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<Line> m_lines;
};

class SpdLogAdapterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Brix::Common::TraceLog::TraceLogSettings settings;
        settings.traceLogFile = (m_dir.Path() / "trace.log").string();
        LoggersModuleState::InitializeLoggers(settings);
        Brix::Common::TraceLog::SetTraceLevel(2);
        m_logger = std::make_shared<spdlog::logger>("Common", m_sink);
        // At trace the logger itself drops nothing, so a missing line is the adapter's doing.
        m_logger->set_level(spdlog::level::trace);
    }
    void TearDown() override { LoggersModuleState::ReinitializeSharedData(); }

    Brix::Testing::CTempDirectory m_dir;
    std::shared_ptr<CLineSink> m_sink = std::make_shared<CLineSink>();
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace

TEST_F(SpdLogAdapterTest, WritesNameAndTextWithoutOneTrailingLineFeed)
{
    SpdLogAdapter adapter(m_logger);
    adapter.Write("module loaded\n", 2, "ModuleManager");
    // One of the two line feeds must survive.
    adapter.Write("two feeds\n\n", 3, "ModuleManager");
    adapter.Write("no name", 4, "");
    // Text with braces must not be parsed as a format string.
    adapter.Write("braces {} stay {0}", 2, "");
    EXPECT_EQ(m_sink->Lines(), (std::vector<Line>{{2, "ModuleManager: module loaded"},
                                                  {3, "ModuleManager: two feeds\n"},
                                                  {4, "no name"},
                                                  {2, "braces {} stay {0}"}}));
}

TEST_F(SpdLogAdapterTest, LinesBelowTheTraceLevelAreDroppedUnlessForced)
{
    SpdLogAdapter adapter(m_logger);
    EXPECT_EQ(adapter.GetLevel(), 2);
    adapter.Write("debug", 1, "");
    adapter.Write("forced debug", 1, "", true);
    adapter.Write("information", 2, "", false);
    // The same adapter follows the change: 3 is now dropped and 5 passes.
    Brix::Common::TraceLog::SetTraceLevel(4);
    EXPECT_EQ(adapter.GetLevel(), 4);
    adapter.Write("warning", 3, "");
    adapter.Write("critical", 5, "");
    EXPECT_EQ(m_sink->Lines(), (std::vector<Line>{{1, "forced debug"}, {2, "information"}, {5, "critical"}}));
}

TEST_F(SpdLogAdapterTest, WrappedLoggersOwnLevelStillApplies)
{
    m_logger->set_level(spdlog::level::err);
    SpdLogAdapter adapter(m_logger);
    // Forcing skips the trace level, but the logger's err level (4) still drops a 2.
    adapter.Write("forced information", 2, "", true);
    adapter.Write("error", 4, "");
    EXPECT_EQ(m_sink->Lines(), (std::vector<Line>{{4, "error"}}));
}

TEST_F(SpdLogAdapterTest, LevelsOutsideTheSixAreWrittenAtTheNearestOne)
{
    SpdLogAdapter adapter(m_logger);
    adapter.Write("too high", 9, "");
    // Forced, because -1 lies below the trace level of 2.
    adapter.Write("too low", -1, "", true);
    EXPECT_EQ(m_sink->Lines(), (std::vector<Line>{{5, "too high"}, {0, "too low"}}));
}

TEST_F(SpdLogAdapterTest, UnusedOperationsAnswerNothing)
{
    SpdLogAdapter adapter(m_logger);
    adapter.Flush();
    EXPECT_TRUE(adapter.GetCounters().empty());
    EXPECT_THROW(SpdLogAdapter(nullptr), std::invalid_argument);
}
