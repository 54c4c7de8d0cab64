/*
 * Finds programs on PATH and runs them as child processes under a deadline. RunTool creates the
 * pipes, lets Start spawn the child in its own process group, and then serves input, output and
 * error in one poll loop, so that no full pipe can block the other streams. Line collectors turn
 * the arriving bytes into lines for the caller's handler or the result. Once both output streams
 * have ended, it waits for the exit status until the same deadline. A time-out or an exception
 * kills the group and reaps the child.
 */
#include "modules/platform/directory/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "kernel/module/InterModuleException.h"

extern char** environ;

namespace Brix::Common::Library::Tools
{

namespace
{

// High half 1 and low half 88, together 4294967384.
constexpr std::uint64_t kToolNotFound = (std::uint64_t{1} << 32) | 88;

// Atomic, so one thread may change it while others start tools; a run already started keeps its
// deadline.
std::atomic<std::int64_t> g_timeoutMilliseconds{60000};

/// Both ends of a pipe, closed on destruction.
struct Pipe
{
    // -1 marks a closed end, which makes closing twice harmless and lets the poll loop skip it.
    int read = -1;
    int write = -1;

    Pipe()
    {
        int fds[2];
        // Close-on-exec keeps tools started by other threads from inheriting these ends and
        // holding the pipe open. The duplicates made for the child's descriptors 0 to 2 do not
        // carry the flag.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "RunTool: pipe");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    void CloseRead()
    {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void CloseWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

/// Splits what arrives on one stream into lines.
class CLineCollector
{
public:
    explicit CLineCollector(std::function<void(const std::string&)> onLine) : m_onLine(std::move(onLine)) {}

    // Data may be cut anywhere, so the rest after the last line feed waits for the next call:
    // "ab\ncd" delivers "ab" and keeps "cd"; a following "e\n" delivers "cde".
    void Add(const char* data, size_t length)
    {
        m_pending.append(data, length);
        size_t start = 0;
        for (size_t end; (end = m_pending.find('\n', start)) != std::string::npos; start = end + 1)
            m_onLine(m_pending.substr(start, end - start));
        m_pending.erase(0, start);
    }
    // Called at the end of the stream to deliver a last line that has no line feed.
    void Finish()
    {
        if (!m_pending.empty())
            m_onLine(m_pending);
        m_pending.clear();
    }

private:
    std::function<void(const std::string&)> m_onLine;
    std::string m_pending;
};

/// Writes to a pipe whose reader may be gone without the process receiving
/// SIGPIPE: the signal is blocked on this thread and a pending one consumed.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t length)
{
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const ssize_t written = ::write(fd, data, length);
    const int error = errno;
    // A SIGPIPE that was already pending before the write belongs to someone else and must stay
    // pending.
    if (written < 0 && error == EPIPE && !sigismember(&pendingBefore, SIGPIPE))
    {
        // The zero time-out takes the signal if it is there and never waits.
        const timespec zero{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The calls above may change errno, and the caller decides by the error of the write.
    errno = error;
    return written;
}

// A negative number addresses the process group, whose id equals the child's pid because Start
// asks for group 0.
void KillGroup(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// Reaps the child so that no zombie stays behind, and repeats the wait when a signal interrupts
// it. It blocks without limit, so the child must have been killed before.
int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            break;
    return status;
}

// `input` may be null, in which case the child reads from /dev/null. The child gets its own
// descriptors 0, 1 and 2; the parent still has to close its copies of the child's ends afterwards.
pid_t Start(const ToolRun& run, Pipe* input, Pipe& output, Pipe& error)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, input->read, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write, 1);
    posix_spawn_file_actions_adddup2(&actions, error.write, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that the time-out ends whatever the tool started.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    sigemptyset(&signals);
    // Blocked and ignored signals survive the start of a program, so the child gets an empty mask
    // and the default action for SIGPIPE, whatever this thread has set.
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);

    // Both arrays only point into the strings of `run`, and each must end with a null pointer.
    std::vector<char*> argv;
    for (const auto& argument : run.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : run.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, run.path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (result != 0)
        throw std::system_error(result, std::generic_category(), "RunTool: cannot start '" + run.path + "'");
    return pid;
}

}  // namespace

std::string FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        throw Module::CLocalizedException("FindTool: PATH is not set, cannot find '" + name + "'",
                                          kToolNotFound);
    const std::string directories(path);
    size_t start = 0;
    // "<=" also visits an empty last entry: for "/bin:" the second round starts at 5, the length,
    // and looks in the current directory, as an empty PATH entry means.
    while (start <= directories.size())
    {
        size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        const std::string directory = directories.substr(start, end - start);
        const std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
        struct stat info
        {
        };
        // The file type is checked too, because a directory can also pass the execute test.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    throw Module::CLocalizedException("FindTool: '" + name + "' was not found in PATH", kToolNotFound);
}

std::chrono::milliseconds GetToolTimeout()
{
    return std::chrono::milliseconds(g_timeoutMilliseconds.load());
}

void SetToolTimeout(std::chrono::milliseconds timeout)
{
    g_timeoutMilliseconds = timeout.count();
}

std::vector<std::string> EnvironmentWith(const std::string& name, const std::optional<std::string>& value)
{
    std::vector<std::string> environment;
    // With the "=" in the prefix, removing "KRB5CC" would leave "KRB5CCNAME=..." alone.
    const std::string prefix = name + "=";
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back(*entry);
    // An empty string still adds "NAME="; only an unset value leaves the variable out.
    if (value)
        environment.push_back(prefix + *value);
    return environment;
}

ToolResult RunTool(const ToolRun& run)
{
    ToolResult result;
    std::optional<Pipe> input;
    if (run.input)
        input.emplace();
    Pipe output;
    Pipe error;
    const pid_t pid = Start(run, input ? &*input : nullptr, output, error);
    if (input)
    {
        // While this process held the read end, a write after the child's exit would not report
        // EPIPE. The write end becomes non-blocking so that a large input cannot stall the loop
        // while the child waits for its output to be read.
        input->CloseRead();
        ::fcntl(input->write, F_SETFL, ::fcntl(input->write, F_GETFL) | O_NONBLOCK);
    }
    // As long as this process held a write end, the reads below would never see the end of the
    // stream.
    output.CloseWrite();
    error.CloseWrite();

    // The steady clock is immune to changes of the system time. One deadline covers both the
    // streams and the wait for the exit.
    const auto deadline = std::chrono::steady_clock::now() + run.timeout.value_or(GetToolTimeout());
    CLineCollector outputLines(run.onOutputLine ? run.onOutputLine
                                                : [&result](const std::string& line)
                                   { result.output.push_back(line); });
    CLineCollector errorLines([&result](const std::string& line) { result.error.push_back(line); });
    size_t inputWritten = 0;
    // An empty input has nothing to write, so the child gets the end of its input at once.
    if (input && run.input->empty())
        input->CloseWrite();
    try
    {
        char buffer[8192];
        while (output.read >= 0 || error.read >= 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
            {
                result.timedOut = true;
                break;
            }
            pollfd fds[3];
            // Only open ends are entered, packed from the front, so an index does not tell the
            // stream; the loop below compares descriptors instead.
            nfds_t count = 0;
            const auto watch = [&](int fd, short events)
            {
                if (fd >= 0)
                    fds[count++] = pollfd{fd, events, 0};
            };
            watch(output.read, POLLIN);
            watch(error.read, POLLIN);
            watch(input ? input->write : -1, POLLOUT);
            // One wait lasts at most 1000 ms, which also fits the int argument; with 60000 ms left
            // the loop simply comes round again and recomputes the rest.
            const int ready =
                ::poll(fds, count, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
            if (ready < 0 && errno != EINTR)
                throw std::system_error(errno, std::generic_category(), "RunTool: poll");
            // After an interrupted poll `ready` is -1 and the entries hold no results, so the loop
            // is skipped.
            for (nfds_t i = 0; ready > 0 && i < count; ++i)
            {
                // Hang-ups and errors also set revents; the read or write below then finds the end
                // or the error and closes that end.
                if (fds[i].revents == 0)
                    continue;
                if (input && fds[i].fd == input->write)
                {
                    const ssize_t written = WriteWithoutSigpipe(
                        input->write, run.input->data() + inputWritten, run.input->size() - inputWritten);
                    // A write may take only part of the input; the next round continues at
                    // inputWritten.
                    if (written > 0)
                        inputWritten += static_cast<size_t>(written);
                    // A child that stops reading is no failure of the run. Its input is closed,
                    // and its exit status decides the outcome.
                    if (written < 0 && errno != EINTR && errno != EAGAIN)
                        input->CloseWrite();
                    else if (inputWritten == run.input->size())
                        input->CloseWrite();
                    continue;
                }
                const bool isOutput = fds[i].fd == output.read;
                // Zero bytes mean the end of the stream: the collector delivers its last line and
                // the end is closed, which finally ends the outer loop. Interrupted reads are
                // tried again.
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof(buffer));
                if (got > 0)
                {
                    (isOutput ? outputLines : errorLines).Add(buffer, static_cast<size_t>(got));
                }
                else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                {
                    (isOutput ? outputLines : errorLines).Finish();
                    (isOutput ? output : error).CloseRead();
                }
            }
        }
        // The streams have ended; the tool may still be running.
        while (!result.timedOut)
        {
            int status = 0;
            // WNOHANG with a short sleep, instead of a blocking wait, keeps the deadline in force
            // for a child that closed its streams but runs on.
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid)
            {
                result.signalled = WIFSIGNALED(status);
                // -1 stands for a child that did not exit by itself.
                result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return result;
            }
            if (done < 0 && errno != EINTR)
                throw std::system_error(errno, std::generic_category(), "RunTool: waitpid");
            if (std::chrono::steady_clock::now() >= deadline)
                result.timedOut = true;
            else
                ::usleep(2000);
        }
    }
    catch (...)
    {
        // Reached, for example, when the line handler throws; the child must not outlive the call.
        KillGroup(pid);
        WaitFor(pid);
        throw;
    }
    // Only a time-out leads here. The run counts as signalled even if the child managed to exit
    // just before the kill.
    KillGroup(pid);
    const int status = WaitFor(pid);
    result.signalled = true;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace Brix::Common::Library::Tools
