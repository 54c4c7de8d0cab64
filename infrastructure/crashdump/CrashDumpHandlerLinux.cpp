/*
 * Turns a fatal signal into a mini-dump file, then lets the process die of that signal or hands it
 * to earlier handlers. The state sits in process-wide globals, because a signal handler receives
 * no object pointer; the class methods fill them ahead of time and OnFatalSignal reads them. On a
 * crash the handler builds the path in a stack buffer, WriteMinidump writes the registered ranges,
 * and RestoreHandlers decides who receives the raised signal. Construction must come first: it
 * saves the earlier handlers that the destructor and a failed dump put back.
 */
#include "infrastructure/crashdump/CrashDumpHandlerLinux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Products::Common::Brix::CrashDump::Platform::Linux
{

namespace
{

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr std::size_t kMaxRanges = 16;
constexpr std::size_t kPathCapacity = 4096;
constexpr std::size_t kAlternateStackSize = 64 * 1024;

// Mini-dump layout: the header, a directory of two streams, the exception
// stream and the memory list; the registered bytes follow the list.
constexpr std::uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t kVersion = 0xA793;
constexpr std::uint32_t kMemoryListStream = 5;
constexpr std::uint32_t kExceptionStream = 6;
constexpr std::uint32_t kHeaderSize = 32;
constexpr std::uint32_t kDirectoryEntrySize = 12;
constexpr std::uint32_t kStreamCount = 2;
constexpr std::uint32_t kExceptionStreamSize = 168;
constexpr std::uint32_t kMemoryDescriptorSize = 16;

// One slot of the range table. A null start marks it free, and a dump skips a slot whose start is
// null or whose length is zero. The fields are atomic because a crash can interrupt a registration
// halfway.
struct Range
{
    std::atomic<const void*> start{nullptr};
    std::atomic<std::size_t> length{0};
};

Range g_ranges[kMaxRanges];
// Two directory buffers: a setter fills the one not in use and then flips
// the index, so the handler always reads a complete path.
char g_directories[2][kPathCapacity];
std::atomic<int> g_directoryIndex{0};
std::atomic<unsigned> g_dumpCounter{0};
std::atomic<bool> g_armed{false};
// Set by the first fatal signal and never cleared, so only one signal gets as far as the dump
// writer.
std::atomic<bool> g_handling{false};
struct sigaction g_previous[kSignalCount];
char* g_alternateStack = nullptr;

// Little-endian writers into a fixed buffer.
void Put32(unsigned char* out, std::uint32_t value)
{
    // 0x504D444D is stored as 4D 44 4D 50, which reads "MDMP" in the file whatever the byte order
    // of the host.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

void Put64(unsigned char* out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Repeats write until all bytes are out, since one call may take only a part. A result of zero
// counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Returns the new length and adds no terminator. Text that does not fit is cut so that the length
// stays at most capacity - 1, which leaves the caller room for the closing zero.
std::size_t AppendText(char* out, std::size_t length, std::size_t capacity, const char* text,
                       std::size_t size)
{
    if (length + size >= capacity)
        size = capacity - 1 - length;
    std::memcpy(out + length, text, size);
    return length + size;
}

// Digits come out lowest first and are then reversed: 405 is collected as 5, 0, 4. The do loop
// makes 0 come out as "0" instead of nothing.
std::size_t AppendNumber(char* out, std::size_t length, std::size_t capacity, unsigned long long value)
{
    char digits[24];
    std::size_t count = 0;
    do
    {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char ordered[24];
    for (std::size_t i = 0; i < count; ++i)
        ordered[i] = digits[count - 1 - i];
    return AppendText(out, length, capacity, ordered, count);
}

// Writes one dump; false when the file cannot be created or written whole.
bool WriteMinidump(const char* path, int signalNumber, const siginfo_t* info)
{
    const void* starts[kMaxRanges];
    std::size_t lengths[kMaxRanges];
    std::uint32_t count = 0;
    // One snapshot serves the count, the descriptors and the bytes, so they agree even if another
    // thread changes the table during the write.
    for (auto& range : g_ranges)
    {
        const void* start = range.start.load();
        const std::size_t length = range.length.load();
        if (start != nullptr && length != 0)
        {
            starts[count] = start;
            lengths[count] = length;
            ++count;
        }
    }

    // O_EXCL refuses an existing file rather than overwriting it, and mode 0600 keeps the memory
    // contents readable by the owner only.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    // The offsets are 32, 32 + 2 * 12 = 56 and 56 + 168 = 224. With two ranges the list takes 4 +
    // 2 * 16 = 36 bytes, so the first registered byte lies at 260.
    constexpr std::uint32_t directoryRva = kHeaderSize;
    constexpr std::uint32_t exceptionRva = directoryRva + kStreamCount * kDirectoryEntrySize;
    constexpr std::uint32_t memoryListRva = exceptionRva + kExceptionStreamSize;
    const std::uint32_t memoryListSize = 4 + count * kMemoryDescriptorSize;

    unsigned char head[memoryListRva] = {};
    Put32(head + 0, kSignature);
    Put32(head + 4, kVersion);
    Put32(head + 8, kStreamCount);
    Put32(head + 12, directoryRva);
    Put32(head + 20, static_cast<std::uint32_t>(now.tv_sec));
    unsigned char* directory = head + directoryRva;
    Put32(directory + 0, kExceptionStream);
    Put32(directory + 4, kExceptionStreamSize);
    Put32(directory + 8, exceptionRva);
    Put32(directory + 12, kMemoryListStream);
    Put32(directory + 16, memoryListSize);
    Put32(directory + 20, memoryListRva);
    unsigned char* exception = head + exceptionRva;
    Put32(exception + 0, static_cast<std::uint32_t>(syscall(SYS_gettid)));
    Put32(exception + 8, static_cast<std::uint32_t>(signalNumber));
    Put32(exception + 12, info != nullptr ? static_cast<std::uint32_t>(info->si_code) : 0);
    Put64(exception + 24,
          info != nullptr ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info->si_addr)) : 0);
    bool ok = WriteAll(fd, head, sizeof(head));

    unsigned char list[4 + kMaxRanges * kMemoryDescriptorSize] = {};
    Put32(list, count);
    // The ranges follow one another without padding: two of 100 and 50 bytes get the offsets 260
    // and 360.
    std::uint32_t dataRva = memoryListRva + memoryListSize;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        unsigned char* descriptor = list + 4 + i * kMemoryDescriptorSize;
        Put64(descriptor, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(starts[i])));
        Put32(descriptor + 8, static_cast<std::uint32_t>(lengths[i]));
        Put32(descriptor + 12, dataRva);
        dataRva += static_cast<std::uint32_t>(lengths[i]);
    }
    ok = ok && WriteAll(fd, list, memoryListSize);
    for (std::uint32_t i = 0; i < count && ok; ++i)
        ok = WriteAll(fd, starts[i], lengths[i]);
    // close is called first, so the descriptor is released even after a failed write; an error
    // from close also makes the dump count as failed.
    ok = close(fd) == 0 && ok;
    return ok;
}

// With `previous` set, puts back the actions saved at construction; otherwise sets the system
// defaults, under which these signals end the process.
void RestoreHandlers(bool previous)
{
    for (std::size_t i = 0; i < kSignalCount; ++i)
    {
        if (previous)
        {
            sigaction(kSignals[i], &g_previous[i], nullptr);
        }
        else
        {
            signal(kSignals[i], SIG_DFL);
        }
    }
}

void OnFatalSignal(int signalNumber, siginfo_t* info, void*)
{
    if (g_handling.exchange(true))
    {
        // A second crash while a dump is written ends the process plainly.
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    const char* directory = g_directories[g_directoryIndex.load()];
    char path[kPathCapacity];
    std::size_t length = AppendText(path, 0, sizeof(path), directory, std::strlen(directory));
    if (length > 0 && path[length - 1] != '/')
        length = AppendText(path, length, sizeof(path), "/", 1);
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    // For /tmp/d, process 120, second 1700000000 and counter 0 the path becomes
    // /tmp/d/120-1700000000-0.dmp.
    length = AppendNumber(path, length, sizeof(path), static_cast<unsigned long long>(getpid()));
    length = AppendText(path, length, sizeof(path), "-", 1);
    length = AppendNumber(path, length, sizeof(path), static_cast<unsigned long long>(now.tv_sec));
    length = AppendText(path, length, sizeof(path), "-", 1);
    length = AppendNumber(path, length, sizeof(path), g_dumpCounter.fetch_add(1));
    length = AppendText(path, length, sizeof(path), ".dmp", 4);
    path[length] = '\0';

    const bool written = WriteMinidump(path, signalNumber, info);
    if (written)
    {
        static const char kCreated[] = "Created mini-dump: ";
        [[maybe_unused]] auto ignored = write(1, kCreated, sizeof(kCreated) - 1);
        ignored = write(1, path, length);
    }
    else
    {
        static const char kFailed[] = "Failed to create mini-dump";
        [[maybe_unused]] auto ignored = write(1, kFailed, sizeof(kFailed) - 1);
    }
    [[maybe_unused]] auto ignored = write(1, "\n", 1);
    std::fflush(nullptr);

    // A written dump ends the process with the signal; a failed one passes
    // the crash on to the handlers installed before.
    RestoreHandlers(!written);
    // The signal being handled is blocked until this function returns, so the raise stays pending
    // and is then delivered under the handlers just restored.
    raise(signalNumber);
}

// Points the fatal signals at the dump writer, keeping the handlers found
// when asked. Libraries set up after the process entry (the application
// framework among them) may install handlers of their own, so this runs
// again whenever the dump directory is set.
void ArmSignalHandlers(bool keepPrevious)
{
    struct sigaction action = {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With an empty mask a different fatal signal can still interrupt the dump; g_handling catches
    // that case.
    sigemptyset(&action.sa_mask);
    // Saving again on a later call could record OnFatalSignal itself as the previous handler, and
    // a failed dump would then pass the crash back to it.
    for (std::size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, keepPrevious ? &g_previous[i] : nullptr);
}

void CopyDirectory(const std::string& directory)
{
    // The 64 spare bytes are for the file name: separators, process id, seconds, counter and
    // extension need at most 47 characters, so a directory accepted here leaves the name uncut.
    if (directory.size() >= kPathCapacity - 64)
        throw std::length_error("Crash dump directory path is too long");
    const int next = 1 - g_directoryIndex.load();
    std::memcpy(g_directories[next], directory.c_str(), directory.size() + 1);
    g_directoryIndex.store(next);
}

}  // namespace

CCrashDumpHandlerLinux::CCrashDumpHandlerLinux(const std::string& directory)
{
    if (g_armed.exchange(true))
        throw std::runtime_error("A crash-dump handler exists already in this process");
    CopyDirectory(directory);
    // An alternate stack lets a stack overflow of the arming thread still
    // write its dump.
    if (g_alternateStack == nullptr)
        g_alternateStack = new char[kAlternateStackSize];
    // The stack is allocated once and kept for later handler objects; sigaltstack registers it for
    // the calling thread alone.
    stack_t stack = {};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = kAlternateStackSize;
    sigaltstack(&stack, nullptr);

    ArmSignalHandlers(true);
}

CCrashDumpHandlerLinux::~CCrashDumpHandlerLinux()
{
    RestoreHandlers(true);
    for (auto& range : g_ranges)
    {
        range.start.store(nullptr);
        range.length.store(0);
    }
    // Released last, so the next object starts with an empty range table.
    g_armed = false;
}

void CCrashDumpHandlerLinux::SetDumpDirectory(const std::string& directory)
{
    CopyDirectory(directory);
    ArmSignalHandlers(false);
}

// Takes the first free slot, so slots given back by UnregisterMemory are reused; a seventeenth
// range at one time throws.
void CCrashDumpHandlerLinux::RegisterMemory(const void* start, std::size_t length)
{
    for (auto& range : g_ranges)
    {
        if (range.start.load() == nullptr)
        {
            // The length first: the handler takes a range only once its
            // start is set.
            range.length.store(length);
            range.start.store(start);
            return;
        }
    }
    throw std::length_error("Too many memory ranges registered for crash dumps");
}

// Frees the first slot that holds this start; an unknown start changes nothing.
void CCrashDumpHandlerLinux::UnregisterMemory(const void* start)
{
    for (auto& range : g_ranges)
    {
        if (range.start.load() == start)
        {
            range.start.store(nullptr);
            range.length.store(0);
            return;
        }
    }
}

}  // namespace Products::Common::Brix::CrashDump::Platform::Linux
