#pragma once

#include <cstddef>
#include <string>

namespace Products::Common::Brix::CrashDump
{

/// The platform part of the crash-dump handler: the signal handlers and the
/// mini-dump writer, and the memory ranges copied into every dump.
class ICrashDumpHandlerInternal
{
public:
    /// Removes the signal handlers and restores the ones found at
    /// construction.
    virtual ~ICrashDumpHandlerInternal() = default;
    virtual void SetDumpDirectory(const std::string& directory) = 0;
    /// Registers a range for inclusion in every dump; its bytes must stay
    /// unchanged until UnregisterMemory.
    virtual void RegisterMemory(const void* start, std::size_t length) = 0;
    /// Withdraws the range that starts at `start`.
    virtual void UnregisterMemory(const void* start) = 0;
};

}  // namespace Products::Common::Brix::CrashDump
