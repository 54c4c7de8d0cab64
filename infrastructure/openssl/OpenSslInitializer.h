#pragma once
// The process-wide, table-based OpenSSL binding. Users hold an Initializer:
// the first one loads libcrypto and libssl at run time, works out which
// generation of the library they are (1.0.x, 1.1 or 3.x) and fills the
// FunctionTable; the last one to go tears everything down and closes both
// libraries. Independent of the lazily bound stubs in OpenSslShim.h.

#include <stddef.h>

#include <memory>

struct PlatformLibrary;
struct dh_st;

namespace Shared::Library::OpenSSL
{
struct FunctionTable;
class InstanceImpl;

using MallocFunction = void* (*)(size_t);
using ReallocFunction = void* (*)(void*, size_t);
using FreeFunction = void (*)(void*);

/// Result codes of Initialize and Create.
enum InitializerCode : int
{
    kInitializeOk = 0,
    kInitializeBuildMismatch = 5000,
    kInitializeOutOfMemory = 7002,
    kInitializeFailed = 7013,
    kInitializeFunctionMissing = 7016,
    kInitializeLibraryMissing = 7020
};

/// The build identifier of this copy of the binding.
constexpr int kOpenSslSharedBuildId = 0x490A007;

class Initializer
{
public:
    /// Initialise without memory functions; throws std::runtime_error
    /// "An error occurred during OpenSSL initialization, reason: ..., error: 0x...".
    Initializer();
    /// Initialise with the process's memory functions for the library.
    Initializer(MallocFunction mallocFunction, ReallocFunction reallocFunction, FreeFunction freeFunction);
    /// An empty handle that does not count as a user.
    struct Empty
    {
    };
    explicit Initializer(Empty) noexcept {}
    ~Initializer();
    Initializer(const Initializer&) = delete;
    Initializer& operator=(const Initializer&) = delete;

    /// A new Initializer in `out` (the one there before is released) or a code.
    static int Create(std::unique_ptr<Initializer>& out, MallocFunction mallocFunction,
                      ReallocFunction reallocFunction, FreeFunction freeFunction);

    /// Makes this handle a user of the binding; 0 or a code (InitializerCode).
    int Initialize(MallocFunction mallocFunction, ReallocFunction reallocFunction, FreeFunction freeFunction);

    /// True while this handle is a user of a bound library.
    bool IsInitialized() const { return m_instance != nullptr; }

    /// The bound table; valid while this handle is a user.
    const FunctionTable& GetFunctions() const;
    PlatformLibrary* GetSslLibrary() const;
    /// 0 (1.0.x), 1 (1.1) or 2 (3.x).
    int GetGeneration() const;

    /// Starts the background generation of Diffie-Hellman parameters, at most
    /// once per binding; nothing when the library lacks the functions.
    void StartDhGeneration();
    /// The generated parameters (owned by the binding), null until published.
    dh_st* GetDhParameters();

    /// 1.0.x only: records the calling thread's last use.
    void TouchCurrentThread();
    /// 1.0.x only: frees the error state of threads unused for over 73
    /// seconds (of every registered thread with `all`).
    void PurgeThreadErrorStates(bool all);

    /// The TLS layer's session-cache reset, run when the binding is torn down.
    static void SetSessionCacheReset(void (*reset)());

    /// Library names to load instead of "libcrypto" and "libssl" (tests with
    /// stand-in libraries); takes effect at the next first user.
    static void SetLibraryNames(const char* crypto, const char* ssl);

private:
    std::shared_ptr<InstanceImpl> m_instance;
};
}  // namespace Shared::Library::OpenSSL

extern "C"
{
    /// The build identifier of the OpenSSL binding, exported from every deliverable.
    int OpenSSLSharedBuildId();
}
