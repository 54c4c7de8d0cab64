#include "infrastructure/crashdump/CrashDumpHandler.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace Products::Common::Brix::CrashDump
{

namespace
{

// What the signal handler writes: the dump directory and the dump's text,
// both prepared outside the handler. Replaced blocks are kept (never freed)
// because a crashing thread may still read one.
struct DumpPlan
{
    std::string directory;
    std::string text;
};

std::mutex g_settingsMutex;
std::atomic<const DumpPlan*> g_plan{nullptr};
std::atomic<bool> g_installed{false};
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction g_previous[sizeof(kSignals) / sizeof(kSignals[0])];

// Writes the decimal digits of `value` into `out` (no terminator); returns
// the count. Async-signal-safe.
std::size_t FormatNumber(unsigned long value, char* out)
{
    char digits[24];
    std::size_t count = 0;
    do
    {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i)
    {
        out[i] = digits[count - 1 - i];
    }
    return count;
}

void Append(char* buffer, std::size_t capacity, std::size_t& length, const char* text, std::size_t size)
{
    if (length + size >= capacity)
    {
        size = capacity - 1 - length;
    }
    std::memcpy(buffer + length, text, size);
    length += size;
}

void OnFatalSignal(int signalNumber)
{
    const DumpPlan* plan = g_plan.load();
    if (plan != nullptr && !plan->directory.empty())
    {
        char path[4096];
        std::size_t length = 0;
        char number[24];
        Append(path, sizeof(path), length, plan->directory.data(), plan->directory.size());
        Append(path, sizeof(path), length, number,
               FormatNumber(static_cast<unsigned long>(getpid()), number));
        Append(path, sizeof(path), length, "-", 1);
        Append(path, sizeof(path), length, number,
               FormatNumber(static_cast<unsigned long>(time(nullptr)), number));
        Append(path, sizeof(path), length, ".dmp", 4);
        path[length] = '\0';
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            char line[64];
            std::size_t lineLength = 0;
            Append(line, sizeof(line), lineLength, "Signal: ", 8);
            Append(line, sizeof(line), lineLength, number,
                   FormatNumber(static_cast<unsigned long>(signalNumber), number));
            Append(line, sizeof(line), lineLength, "\n", 1);
            [[maybe_unused]] auto written = write(fd, line, lineLength);
            written = write(fd, plan->text.data(), plan->text.size());
            close(fd);
        }
    }
    // The handler was installed with SA_RESETHAND: re-raising now ends the
    // process the way the signal would have.
    raise(signalNumber);
}

// Points the fatal signals at the dump writer. Libraries set up after the
// process entry (the application framework among them) may install handlers
// of their own, so this runs again whenever the dump directory is set.
void ArmSignalHandlers(bool keepPrevious)
{
    struct sigaction action = {};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
    {
        sigaction(kSignals[i], &action, keepPrevious ? &g_previous[i] : nullptr);
    }
}

}  // namespace

CCrashDumpHandler::CCrashDumpHandler()
{
    if (g_installed.exchange(true))
    {
        throw std::runtime_error("A crash-dump handler exists already in this process");
    }
    ArmSignalHandlers(true);
    Rebuild();
}

CCrashDumpHandler::~CCrashDumpHandler()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
    {
        sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    g_installed = false;
}

void CCrashDumpHandler::SetDumpDirectory(const std::string& directory)
{
    std::lock_guard lock(g_settingsMutex);
    m_directory = directory;
    if (!m_directory.empty() && m_directory.back() != '/')
    {
        m_directory += '/';
    }
    Rebuild();
    ArmSignalHandlers(false);
}

void CCrashDumpHandler::SetDumpLabels(const std::map<std::string, std::string>& labels)
{
    std::lock_guard lock(g_settingsMutex);
    m_labels = labels;
    Rebuild();
}

void CCrashDumpHandler::SetModuleList(const std::vector<std::pair<std::uint64_t, std::string>>& modules,
                                      const std::string& source)
{
    std::lock_guard lock(g_settingsMutex);
    m_modules[source] = modules;
    Rebuild();
}

void CCrashDumpHandler::Rebuild()
{
    auto* plan = new DumpPlan{m_directory, {}};
    for (const auto& [label, value] : m_labels)
    {
        plan->text += label + ": " + value + "\n";
    }
    plan->text += "*** Varn crash dump ***\n";
    for (const auto& [source, modules] : m_modules)
    {
        for (const auto& [number, name] : modules)
        {
            plan->text += source + " " + std::to_string(number) + " " + name + "\n";
        }
    }
    // The previous plan is deliberately leaked: a crashing thread may be
    // reading it right now.
    g_plan.store(plan);
}

}  // namespace Products::Common::Brix::CrashDump
