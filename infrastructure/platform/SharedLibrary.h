#pragma once
// Loading shared libraries by a short name ("libcrypto", "libodbc"): the name
// gets ".so" appended when it has no shared-object ending, and when the
// dynamic loader does not find it, versioned files of that name are searched
// in the usual library directories of 64-bit and 32-bit distributions.
// C interface: failures return null and set the last-error record.

#ifdef __cplusplus
extern "C"
{
#endif

    /// Opaque handle of a loaded library (the dynamic loader's handle).
    typedef struct PlatformLibrary PlatformLibrary;

/// Flag of PlatformLibraryLoad: make the library's symbols global.
#define PLATFORM_LIBRARY_GLOBAL 0x1

    /// Loads the library; symbols are always bound lazily. Null on failure with
    /// layer error 10 (null or over-long name) or 24 (nothing could be loaded,
    /// also for a name ending in ".dll").
    PlatformLibrary* PlatformLibraryLoad(const char* name, int flags);

    /// Closes the library; null is ignored. A close that the dynamic loader
    /// refuses ends the process.
    void PlatformLibraryUnload(PlatformLibrary* library);

    /// Address of the symbol, or null; a null handle or name records layer error 10.
    void* PlatformLibrarySymbol(PlatformLibrary* library, const char* name);

    /// Looks the symbol up in the first library, then in the second (either may
    /// be null); the address found (or null) goes to *address. Returns nonzero
    /// when found.
    int PlatformLibrarySymbolEither(const char* name, void** address, PlatformLibrary* first,
                                    PlatformLibrary* second);

#ifdef __cplusplus
}
#endif
