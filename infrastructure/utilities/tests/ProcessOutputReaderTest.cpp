/*
 * Tests the line reader on real pipes. ReadChild starts a shell with its output on a pipe and
 * draws lines from the generator until it ends, while the error code reports how the reading went.
 * A closed pipe covers the failure.
 */
#include "infrastructure/utilities/ProcessOutputReader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <boost/asio/io_context.hpp>

#include <string>
#include <vector>

using namespace Brix::Common::Library;

namespace
{

/// Runs `script` with /bin/sh, its standard output on a pipe, and collects
/// the lines the reader hands out.
std::vector<std::string> ReadChild(const std::string& script, boost::system::error_code& error)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit skips the exit handlers and buffers copied from the
        // test process.
        _exit(127);
    }
    // The parent has to give up its write end, or the pipe would never report its end and the loop
    // below would wait forever.
    close(fds[1]);
    boost::asio::io_context context;
    boost::asio::readable_pipe pipe(context, fds[0]);
    std::vector<std::string> lines;
    auto generator = GetProcessOutputLines(pipe, error);
    while (auto line = generator.Next())
        lines.push_back(*line);
    int status = 0;
    // Waits only after reading, since a child blocked on a full pipe would never exit.
    waitpid(child, &status, 0);
    return lines;
}

TEST(ProcessOutputReaderTest, LinesOfARealChild)
{
    const struct
    {
        std::string script;
        std::vector<std::string> lines;
    } cases[] = {
        {"printf 'a\\r\\nb\\n\\nc'", {"a", "b", "", "c"}},
        {"printf 'one\\ntwo\\n'", {"one", "two"}},
        {"printf 'lone\\rcr\\n'", {"lone\rcr"}},
        {"true", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        // Preset to an error to show that the reader clears it: the normal end of output is no
        // error.
        boost::system::error_code error = boost::asio::error::timed_out;
        EXPECT_EQ(ReadChild(c.script, error), c.lines);
        EXPECT_FALSE(error) << error.message();
    }
}

TEST(ProcessOutputReaderTest, BadDescriptorIsReported)
{
    boost::asio::io_context context;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    boost::asio::readable_pipe pipe(context, fds[0]);
    pipe.close();
    boost::system::error_code error;
    auto generator = GetProcessOutputLines(pipe, error);
    EXPECT_FALSE(generator.Next());
    EXPECT_TRUE(error);
}

}  // namespace
