/*
 * Checks that a log stream made by the module manager reaches the stored logger only when its
 * level is at or above the logger's threshold. Each table case builds a new logger and manager,
 * writes one line through a stream, and compares what the logger kept. The last check covers a
 * manager that was given no logger.
 */
#include "kernel/confeng/CEModuleManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace Brix::Kernel::Common
{
namespace
{

/// Keeps "<name> <level> <text>" of every line, with a set threshold.
class CThresholdLogger : public Products::Common::Brix::TraceLog::ILogger
{
public:
    explicit CThresholdLogger(int threshold) : m_threshold(threshold) {}
    void Write(const std::string& text, int level, const std::string& name) override
    {
        Write(text, level, name, false);
    }
    void Write(const std::string& text, int level, const std::string& name, bool) override
    {
        // Keeps the line without looking at the threshold, so the empty result for threshold 4 and
        // level 3 shows that filtering happened before the logger was called.
        lines.push_back(name + " " + std::to_string(level) + " " + text);
    }
    int GetLevel() const override { return m_threshold; }
    void Flush() override {}
    Counters GetCounters() const override { return {}; }

    std::vector<std::string> lines;

private:
    int m_threshold;
};

TEST(CEModuleManagerTest, LogStreamsWriteAtOrAboveTheThresholdUnderTheirName)
{
    const struct
    {
        int threshold;
        int level;
        std::vector<std::string> lines;
    } cases[] = {
        {2, 3, {"CEModuleManager 3 engine said 7"}},
        {3, 3, {"CEModuleManager 3 engine said 7"}},
        {4, 3, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.threshold);
        auto logger = std::make_shared<CThresholdLogger>(c.threshold);
        CCEModuleManager manager(std::make_shared<ModuleHost::CModuleManager>());
        manager.SetLogger(logger);
        {
            // The inner block ends the stream's life before the kept lines are compared.
            auto stream = manager.CreateLogStream(c.level);
            stream << "engine said " << 7;
        }
        // A stream with nothing in it writes no line.
        manager.CreateLogStream(c.level);
        EXPECT_EQ(logger->lines, c.lines);
    }
    CCEModuleManager withoutLogger(std::make_shared<ModuleHost::CModuleManager>());
    EXPECT_FALSE(withoutLogger.CreateLogStream(5).IsEnabled());
}

}  // namespace
}  // namespace Brix::Kernel::Common
