#pragma once
// Runs the command-line tools of the directory and domain code (ldapsearch,
// kinit, klist, wbinfo): found along the server's PATH, started with an
// argument vector and never through a shell, fed through a pipe on standard
// input, read through pipes, and killed when they outlive their time-out.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Brix::Common::Library
{

/// How long a tool may run before it is killed, unless a caller sets its own.
inline constexpr std::chrono::milliseconds kDefaultToolTimeout{60000};

/// The full path of the first directory of PATH that holds an executable file
/// `name`. Throws std::runtime_error "'<name>' was not found: no directory of
/// PATH holds it" when PATH is unset or empty or no directory holds the tool.
std::string FindToolOnPath(const std::string& name);

/// One run of a tool.
struct ToolRequest
{
    /// The full path of the program (FindToolOnPath).
    std::string path;
    /// The whole argument vector, the tool's name first; each element reaches
    /// the tool as one argument.
    std::vector<std::string> arguments;
    /// Written to the tool's standard input, which is then closed (at most
    /// 4096 bytes, so that it fits the pipe before the tool starts). Without
    /// a value the tool reads the null device. Secrets go here and nowhere
    /// else.
    std::optional<std::string> input;
    /// The tool's whole environment, "NAME=value" each; without a value the
    /// tool gets the server's environment.
    std::optional<std::vector<std::string>> environment;
    /// Standard output and error through pipes into the result; off: both go
    /// to the null device.
    bool captureOutput = true;
    /// After this long the tool and every process it started are killed.
    std::chrono::milliseconds timeout = kDefaultToolTimeout;
};

/// What a finished (or killed) run left.
struct ToolResult
{
    /// The raw wait status: a terminating signal in the low 7 bits, else the
    /// exit code in the second byte.
    int rawStatus = 0;
    /// The run outlived its time-out and was killed (it then ended through a
    /// signal).
    bool timedOut = false;
    std::string output;
    std::string error;

    bool EndedBySignal() const;
    /// Meaningful only when the run did not end through a signal.
    int ExitCode() const;
};

/// The lines of a tool's output, each without its line end ("\r\n" counts as
/// "\n"); an unterminated rest comes last, an empty text gives no line.
std::vector<std::string> SplitToolLines(const std::string& text);

/// Starts the tool in the server's working directory, in a process group of
/// its own, and waits for it. Throws std::length_error for too long an input
/// and std::system_error ("pipe(2) failed", "fork(2) failed", "execve(2)
/// failed", "waitpid(2) failed") when it cannot be started or waited for.
ToolResult RunTool(const ToolRequest& request);

}  // namespace Brix::Common::Library
