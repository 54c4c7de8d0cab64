#include "modules/platform/directory/ToolProcess.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace Brix::Common::Library
{

namespace
{

[[noreturn]] void ThrowSystemError(int error, const char* what)
{
    throw std::system_error(error, std::system_category(), what);
}

// Both ends close on exec; the child's copies on descriptors 0 to 2 do not.
struct Pipe
{
    int read = -1;
    int write = -1;

    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
        {
            ThrowSystemError(errno, "pipe(2) failed");
        }
        read = ends[0];
        write = ends[1];
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    void CloseRead()
    {
        if (read >= 0)
        {
            ::close(read);
            read = -1;
        }
    }
    void CloseWrite()
    {
        if (write >= 0)
        {
            ::close(write);
            write = -1;
        }
    }
};

// The pointers the child's execve needs, made before the fork: the child may
// only call async-signal-safe functions.
std::vector<char*> PointerArray(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const auto& text : texts)
    {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: wires the standard streams, leaves the parent's process
// group and runs the tool; an exec failure goes back through `report`.
[[noreturn]] void StartChild(const char* path, char* const* arguments, char* const* environment, int input,
                             int output, int error, int report)
{
    ::setpgid(0, 0);
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(error, 2) < 0)
    {
        const int code = errno;
        [[maybe_unused]] auto written = ::write(report, &code, sizeof code);
        ::_exit(127);
    }
    // The server may ignore SIGPIPE; the tool starts with the default.
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(path, arguments, environment);
    const int code = errno;
    [[maybe_unused]] auto written = ::write(report, &code, sizeof code);
    ::_exit(127);
}

// Reads what is there; false at the end of the stream or on an error.
bool Drain(int descriptor, std::string& into)
{
    char buffer[4096];
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count > 0)
    {
        into.append(buffer, static_cast<size_t>(count));
        return true;
    }
    return count < 0 && (errno == EINTR || errno == EAGAIN);
}

int WaitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
        {
            ThrowSystemError(errno, "waitpid(2) failed");
        }
    }
    return status;
}

}  // namespace

bool ToolResult::EndedBySignal() const
{
    return WIFSIGNALED(rawStatus);
}

int ToolResult::ExitCode() const
{
    return WEXITSTATUS(rawStatus);
}

std::string FindToolOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (path != nullptr && !name.empty() && name.find('/') == std::string::npos)
    {
        const std::string directories = path;
        size_t begin = 0;
        while (begin <= directories.size())
        {
            size_t end = directories.find(':', begin);
            if (end == std::string::npos)
            {
                end = directories.size();
            }
            const std::string directory = directories.substr(begin, end - begin);
            if (!directory.empty())
            {
                const std::string candidate = directory + "/" + name;
                struct stat info = {};
                if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                    ::access(candidate.c_str(), X_OK) == 0)
                {
                    return candidate;
                }
            }
            begin = end + 1;
        }
    }
    throw std::runtime_error("'" + name + "' was not found: no directory of PATH holds it");
}

std::vector<std::string> SplitToolLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size())
    {
        size_t end = text.find('\n', begin);
        const bool terminated = end != std::string::npos;
        if (!terminated)
        {
            end = text.size();
        }
        size_t last = end;
        if (terminated && last > begin && text[last - 1] == '\r')
        {
            --last;
        }
        lines.push_back(text.substr(begin, last - begin));
        begin = end + 1;
    }
    return lines;
}

ToolResult RunTool(const ToolRequest& request)
{
    if (request.input && request.input->size() > PIPE_BUF)
    {
        throw std::length_error("RunTool: the input of '" + request.path + "' is longer than a pipe holds");
    }
    const auto arguments = PointerArray(request.arguments);
    const auto environmentTexts =
        request.environment ? PointerArray(*request.environment) : std::vector<char*>{};
    char* const* environment = request.environment ? environmentTexts.data() : environ;

    const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullDevice < 0)
    {
        ThrowSystemError(errno, "open(2) of /dev/null failed");
    }
    struct NullGuard
    {
        int descriptor;
        ~NullGuard() { ::close(descriptor); }
    } nullGuard{nullDevice};

    // The whole input sits in the pipe before the tool starts, so writing can
    // neither block nor meet a tool that has already gone.
    Pipe input;
    if (request.input)
    {
        const ssize_t written = ::write(input.write, request.input->data(), request.input->size());
        if (written < 0 || static_cast<size_t>(written) != request.input->size())
        {
            ThrowSystemError(errno, "write(2) to the tool's input failed");
        }
    }
    input.CloseWrite();
    Pipe output;
    Pipe error;
    Pipe report;

    const pid_t child = ::fork();
    if (child < 0)
    {
        ThrowSystemError(errno, "fork(2) failed");
    }
    if (child == 0)
    {
        StartChild(request.path.c_str(), arguments.data(), environment,
                   request.input ? input.read : nullDevice, request.captureOutput ? output.write : nullDevice,
                   request.captureOutput ? error.write : nullDevice, report.write);
    }
    // Also set here, so that a kill right after the fork reaches the group.
    ::setpgid(child, child);
    input.CloseRead();
    output.CloseWrite();
    error.CloseWrite();
    report.CloseWrite();

    int startError = 0;
    ssize_t reported;
    do
    {
        reported = ::read(report.read, &startError, sizeof startError);
    } while (reported < 0 && errno == EINTR);
    if (reported == sizeof startError)
    {
        WaitFor(child);
        ThrowSystemError(startError, "execve(2) failed");
    }

    ToolResult result;
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    bool outputOpen = request.captureOutput;
    bool errorOpen = request.captureOutput;
    while (outputOpen || errorOpen)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            result.timedOut = true;
            break;
        }
        pollfd watched[2] = {{outputOpen ? output.read : -1, POLLIN, 0},
                             {errorOpen ? error.read : -1, POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready < 0 && errno != EINTR)
        {
            ThrowSystemError(errno, "poll(2) failed");
        }
        if (outputOpen && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            outputOpen = Drain(output.read, result.output);
        }
        if (errorOpen && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            errorOpen = Drain(error.read, result.error);
        }
    }
    // With the streams closed the tool may still be running (or not capture
    // them at all): wait for it until the deadline.
    while (!result.timedOut)
    {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
        {
            result.rawStatus = status;
            return result;
        }
        if (done < 0 && errno != EINTR)
        {
            ThrowSystemError(errno, "waitpid(2) failed");
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            result.timedOut = true;
            break;
        }
        ::usleep(2000);
    }
    ::kill(-child, SIGKILL);
    result.rawStatus = WaitFor(child);
    return result;
}

}  // namespace Brix::Common::Library
