#pragma once
// Per-thread last-error record of the platform layer. A primitive that fails
// stores why (an operating-system error number, a resolver error or a layer
// code) and returns its failure value; the caller reads one layer code back.
// C interface: nothing here throws.

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /// What the value of the record means.
    enum PlatformErrorKind
    {
        PLATFORM_ERROR_KIND_ERRNO = 0,     ///< an operating-system error number
        PLATFORM_ERROR_KIND_RESOLVER = 1,  ///< a getaddrinfo() error
        PLATFORM_ERROR_KIND_LAYER = 2      ///< one of the layer codes below
    };

    /// Layer codes returned by PlatformGetLastError (the ones the layer also
    /// records directly, and those the callers branch on).
    enum PlatformLayerCode
    {
        PLATFORM_OK = 0,
        PLATFORM_E_FAILURE = 1,
        PLATFORM_E_OUT_OF_MEMORY = 2,
        PLATFORM_E_IO = 3,
        PLATFORM_E_NO_RECORD = 5,
        PLATFORM_E_BUFFER_TOO_SMALL = 8,
        PLATFORM_E_INVALID_ARGUMENT = 10,
        PLATFORM_E_NOT_FOUND = 11,
        PLATFORM_E_ACCESS_DENIED = 13,
        PLATFORM_E_TIMED_OUT = 15,  ///< also: a file lock is held elsewhere
        PLATFORM_E_WOULD_BLOCK = 16,
        PLATFORM_E_INTERRUPTED = 17,
        PLATFORM_E_NO_MODULE_MAP_DIRECTORY = 18,
        PLATFORM_E_ALREADY_EXISTS = 20,
        PLATFORM_E_CONNECTION_REFUSED = 23,
        PLATFORM_E_LIBRARY_NOT_LOADED = 24,
        PLATFORM_E_BROKEN_PIPE = 25,
        PLATFORM_E_NOT_CONNECTED = 26,
        PLATFORM_E_CONNECTION_RESET = 27,
        PLATFORM_E_CODE_PAGE_NOT_SUPPORTED = 95
    };

    /// Stores kind and value in the calling thread's record.
    void PlatformSetLastError(int32_t kind, int32_t value);

    /// PlatformSetLastError(PLATFORM_ERROR_KIND_LAYER, value).
    void PlatformSetLayerError(int32_t value);

    /// Records the current errno (kind 0). Convenience for the layer's primitives.
    void PlatformSetLastErrno(void);

    /// The calling thread's last error as a layer code: 5 when no record can
    /// exist, the value for layer codes, 2 or 1 for resolver errors, the
    /// translated error number otherwise (0 on a thread that recorded nothing).
    int32_t PlatformGetLastError(void);

    /// The layer code that an operating-system error number translates to.
    int32_t PlatformErrnoToLayerCode(int32_t errorNumber);

#ifdef __cplusplus
}
#endif
