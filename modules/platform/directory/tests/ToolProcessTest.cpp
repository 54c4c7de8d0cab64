/*
 * Runs real shell scripts through RunTool and checks what comes back: output lines, exit code, and
 * the time-out and signal flags. Each test writes its script to a scratch directory and starts it
 * with a small fixed environment. The scripts are chosen to block or to leave processes behind if
 * streams, input or process groups are handled in the wrong order.
 */
#include "modules/platform/directory/ToolProcess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "modules/platform/directory/tests/FakeTools.h"

using namespace Brix::Common::Library::Tools;
using Brix::Testing::CScratchDirectory;

namespace
{

/// Gone, or a zombie waiting for whoever adopted it.
bool Ended(pid_t pid)
{
    // The third field of stat is the state. Splitting at white space works because the name in the
    // second field, "(sleep)", has no space; a missing file makes the read fail, which counts as
    // ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string ignored, state;
    return !(stat >> ignored >> ignored >> state) || state == "Z";
}

ToolRun Script(const std::string& path)
{
    ToolRun run;
    run.path = path;
    run.arguments = {"tool"};
    run.environment = {"PATH=/usr/bin:/bin"};
    return run;
}

TEST(ToolProcessTest, TimeOutKillsWhatTheToolStarted)
{
    CScratchDirectory directory;
    // `$!` is the process id of the background sleep, and `wait` keeps the script itself running
    // until the limit.
    ToolRun run = Script(directory.WriteScript(
        "tool", "sleep 600 &\necho $! > \"" + directory.Path() + "/child\"\necho started\nwait\n"));
    run.timeout = std::chrono::milliseconds(300);
    const ToolResult result = RunTool(run);
    EXPECT_TRUE(result.timedOut);
    EXPECT_TRUE(result.signalled);
    EXPECT_EQ(result.output, std::vector<std::string>{"started"});
    const pid_t child = std::stoi(directory.Read("child"));
    // The background sleep belonged to the tool's process group.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A killed process does not vanish at once, so its end is polled for up to five seconds.
    while (!Ended(child) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Ended(child));
}

TEST(ToolProcessTest, BothStreamsDrainedWhileTheInputIsWritten)
{
    CScratchDirectory directory;
    // Floods standard error while standard output is still open and echoes a
    // large input back: reading one stream after the other would stall.
    ToolRun run = Script(directory.WriteScript(
        "tool", "head -c 1000000 /dev/zero | tr '\\0' e >&2\ncat\necho\nprintf 'last'\nexit 3\n"));
    run.input = std::string(500000, 'i');
    run.timeout = std::chrono::seconds(30);
    const ToolResult result = RunTool(run);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.signalled);
    EXPECT_EQ(result.exitCode, 3);
    // `cat` repeats the input without a newline and `echo` ends that line; "last" has no newline
    // either but must still count as a line.
    ASSERT_EQ(result.output.size(), 2u);
    EXPECT_EQ(result.output[0], std::string(500000, 'i'));
    EXPECT_EQ(result.output[1], "last");
    ASSERT_EQ(result.error.size(), 1u);
    EXPECT_EQ(result.error[0].size(), 1000000u);
}

TEST(ToolProcessTest, ToolThatIgnoresItsInput)
{
    CScratchDirectory directory;
    ToolRun run = Script(directory.WriteScript("tool", "exit 0\n"));
    // 4 << 20 is 4194304 bytes, too much for a default pipe buffer, so the write is cut short by
    // the tool's exit. That must not turn into an error.
    run.input = std::string(4 << 20, 'x');
    const ToolResult result = RunTool(run);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.signalled);
}

}  // namespace
