#pragma once
// Runs a command-line tool as a child process: found on PATH, started with an
// argument vector (never through a shell), its input given through a pipe,
// its output and error read together, bounded by a time-out after which the
// child and its process group are killed.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Brix::Common::Library::Tools
{

/// The full path of the first executable file `name` in the directories of
/// PATH, tried in order. Throws CLocalizedException (identifier 88, high half
/// 1) whose text names the program when PATH is not set or holds no such
/// file.
std::string FindTool(const std::string& name);

/// Time a tool may run before it is killed (60 s unless changed); a process
/// setting read at every start.
std::chrono::milliseconds GetToolTimeout();
void SetToolTimeout(std::chrono::milliseconds timeout);

/// The environment of this process as "NAME=value" entries, with `name`
/// removed and, when `value` is given, added again with that value.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::optional<std::string>& value);

struct ToolRun
{
    /// Full path of the program (FindTool).
    std::string path;
    /// The argument vector; the first item is the name the child sees.
    std::vector<std::string> arguments;
    /// The whole environment of the child, "NAME=value" each.
    std::vector<std::string> environment;
    /// Written to the child's standard input, which is then closed; without
    /// it the standard input reads from /dev/null.
    std::optional<std::string> input;
    /// Called with each line of standard output (line feed dropped) as it
    /// arrives; an exception from it kills the child and leaves RunTool.
    /// Without it the lines are collected in ToolResult::output.
    std::function<void(const std::string& line)> onOutputLine;
    /// Time limit of this run; unset takes GetToolTimeout().
    std::optional<std::chrono::milliseconds> timeout;
};

struct ToolResult
{
    /// The child ended through a signal (also when it was killed at the
    /// time-out).
    bool signalled = false;
    bool timedOut = false;
    int exitCode = 0;
    /// Lines of standard output when no line handler was given; a last line
    /// without a line feed counts as a line.
    std::vector<std::string> output;
    std::vector<std::string> error;
};

/// Starts the child and returns once it has ended (or was killed at the
/// time-out). Failures to create pipes or start the child throw
/// std::system_error.
ToolResult RunTool(const ToolRun& run);

}  // namespace Brix::Common::Library::Tools
