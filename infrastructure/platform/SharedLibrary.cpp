/*
 * Wraps the dynamic loader behind a C interface. Loading first settles the file name, then asks
 * dlopen with its normal search, and only after that fails looks for files whose names begin with
 * it in a fixed list of directories. The handle returned is dlopen's own, so the symbol lookups
 * and the unload pass it straight to dlsym and dlclose.
 */
#include "infrastructure/platform/SharedLibrary.h"

#include "infrastructure/platform/LastError.h"

#include <dlfcn.h>
#include <glob.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Directories searched for versioned files, in this order.
constexpr const char* kSearchDirectories[] = {
    "/lib",
    "/usr/lib",
    "/usr/local/lib",
    "/usr/lib32",
    "/lib64",
    "/usr/lib64",
    "/lib/x86_64-linux-gnu",
    "/lib/i386-linux-gnu",
    "/usr/lib/x86_64-linux-gnu",
    "/usr/lib/i386-linux-gnu",
};

// Accepts "libodbc.so" by its last dot and "libodbc.so.2" by the ".so." inside; "libodbc.2"
// matches neither and would get ".so" appended.
bool HasSharedObjectEnding(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (dot && std::strcmp(dot + 1, "so") == 0)
        return true;
    return std::strstr(name, ".so.") != nullptr;
}

bool HasDllEnding(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && std::strncmp(dot, ".dll", 4) == 0;
}

}  // namespace

extern "C"
{
    PlatformLibrary* PlatformLibraryLoad(const char* name, int flags)
    {
        if (!name)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        if (HasDllEnding(name))
        {
            PlatformSetLayerError(PLATFORM_E_LIBRARY_NOT_LOADED);
            return nullptr;
        }

        char fullName[1024];
        if (HasSharedObjectEnding(name))
        {
            // The longest accepted name has 1023 characters, which leaves room for the terminator
            // that strcpy writes.
            if (std::strlen(name) >= sizeof(fullName))
            {
                PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
                return nullptr;
            }
            std::strcpy(fullName, name);
        }
        else
        {
            const int written = std::snprintf(fullName, sizeof(fullName), "%s.%s", name, "so");
            // snprintf returns the length it needed, so a value of 1024 or more means the name was
            // cut.
            if (written < 0 || static_cast<size_t>(written) >= sizeof(fullName))
            {
                PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
                return nullptr;
            }
        }

        const int mode = RTLD_LAZY | ((flags & PLATFORM_LIBRARY_GLOBAL) ? RTLD_GLOBAL : 0);
        if (void* handle = dlopen(fullName, mode))
            return static_cast<PlatformLibrary*>(handle);

        // An absolute path names one file, so there is no search for it.
        if (fullName[0] != '/')
        {
            // Collect the matches of every directory first, each directory's in
            // sorted order, then try them in that order.
            std::vector<std::string> candidates;
            for (const char* directory : kSearchDirectories)
            {
                char pattern[2048];
                // The trailing star finds versioned files: "libodbc" becomes
                // "/usr/lib/libodbc.so*", which matches "/usr/lib/libodbc.so.2".
                const int written = std::snprintf(pattern, sizeof(pattern), "%s/%s*", directory, fullName);
                if (written < 0 || static_cast<size_t>(written) >= sizeof(pattern))
                {
                    PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
                    return nullptr;
                }
                glob_t matches{};
                const int result = glob(pattern, 0, nullptr, &matches);
                // Running out of memory discards the matches collected so far, so the load ends
                // with the not-loaded error.
                if (result == GLOB_NOSPACE)
                {
                    globfree(&matches);
                    candidates.clear();
                    break;
                }
                // Other results, such as no match or a missing directory, simply add no
                // candidates.
                if (result == 0)
                {
                    for (size_t i = 0; i < matches.gl_pathc; ++i)
                        candidates.emplace_back(matches.gl_pathv[i]);
                }
                globfree(&matches);
            }
            // A match may still fail to load, for instance a 32-bit file in a 64-bit process, so
            // the next one is tried. Sorting is by name, so "libodbc.so.1" comes before
            // "libodbc.so.2".
            for (const auto& candidate : candidates)
            {
                if (void* handle = dlopen(candidate.c_str(), mode))
                    return static_cast<PlatformLibrary*>(handle);
            }
        }

        PlatformSetLayerError(PLATFORM_E_LIBRARY_NOT_LOADED);
        return nullptr;
    }

    void PlatformLibraryUnload(PlatformLibrary* library)
    {
        if (!library)
            return;
        if (dlclose(library) != 0)
        {
            // dlerror may return null, and a null must not reach the %s below.
            const char* reason = dlerror();
            std::fprintf(stderr, "Problem %s: ", reason ? reason : "is not known");
            std::abort();
        }
    }

    void* PlatformLibrarySymbol(PlatformLibrary* library, const char* name)
    {
        if (!library || !name)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        // A symbol that is not found gives null without a layer error.
        return dlsym(library, name);
    }

    int PlatformLibrarySymbolEither(const char* name, void** address, PlatformLibrary* first,
                                    PlatformLibrary* second)
    {
        // Stays null for a null name, so *address is overwritten even when nothing is found.
        void* found = nullptr;
        if (name)
        {
            if (first)
                found = dlsym(first, name);
            // The second library is asked only when the first is null or lacks the symbol, so the
            // first wins if both have it.
            if (!found && second)
                found = dlsym(second, name);
        }
        if (address)
            *address = found;
        return found != nullptr;
    }

}  // extern "C"
