#pragma once

#include <string>

#include "infrastructure/crashdump/CrashDumpHandlerInternal.h"

namespace Products::Common::Brix::CrashDump::Platform::Linux
{

/// The mini-dump writer of the fatal signals (SIGSEGV, SIGBUS, SIGILL,
/// SIGFPE, SIGABRT). Everything the signal handler needs (the directory, the
/// registered ranges, an alternate stack) is prepared outside it; the handler
/// only opens, writes and closes a file with direct system calls. A dump is a
/// mini-dump file ("MDMP" header, a stream directory, an exception stream
/// with the signal and the faulting address, and a memory list stream that
/// holds every registered range). One object is armed at a time; creating
/// it installs the handlers, destroying it restores the ones found.
class CCrashDumpHandlerLinux : public ICrashDumpHandlerInternal
{
public:
    explicit CCrashDumpHandlerLinux(const std::string& directory);
    ~CCrashDumpHandlerLinux() override;
    CCrashDumpHandlerLinux(const CCrashDumpHandlerLinux&) = delete;
    CCrashDumpHandlerLinux& operator=(const CCrashDumpHandlerLinux&) = delete;

    void SetDumpDirectory(const std::string& directory) override;
    void RegisterMemory(const void* start, std::size_t length) override;
    void UnregisterMemory(const void* start) override;
};

}  // namespace Products::Common::Brix::CrashDump::Platform::Linux
