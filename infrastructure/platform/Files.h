#pragma once
// File-system and memory primitives of the platform layer with a
// Windows-shaped interface: files opened with an access mode, a creation
// disposition and an optional lock that other openers (also in this process)
// wait for; "/dev/fd/N" paths that name an open descriptor; file information
// with Windows file times and attribute bits; and module code placed in
// memory mapped from a file so it can be made executable. Failures return
// null or -1 with the reason in the last-error record. Paths are
// locale-encoded. The reserved parameters carry nothing.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C"
{
#endif

/// Access word bits of PlatformFileOpen.
#define PLATFORM_FILE_READ 0x1
#define PLATFORM_FILE_WRITE 0x2
#define PLATFORM_FILE_READ_WRITE 0x3
#define PLATFORM_FILE_LOCK 0x100  ///< shared for read, exclusive for write
#define PLATFORM_FILE_UNBUFFERED 0x01000000
#define PLATFORM_FILE_NO_FOLLOW 0x10000000
#define PLATFORM_FILE_NON_BLOCKING 0x20000000

/// Creation dispositions.
#define PLATFORM_FILE_CREATE_NEW 1
#define PLATFORM_FILE_CREATE_ALWAYS 2
#define PLATFORM_FILE_OPEN_EXISTING 3
#define PLATFORM_FILE_OPEN_ALWAYS 4
#define PLATFORM_FILE_TRUNCATE_EXISTING 5

/// Attribute bits of the information operations.
#define PLATFORM_FILE_ATTRIBUTE_DIRECTORY 0x08
#define PLATFORM_FILE_ATTRIBUTE_SYMLINK 0x10
#define PLATFORM_FILE_ATTRIBUTE_REGULAR 0x40
#define PLATFORM_FILE_ATTRIBUTE_EXECUTABLE 0x400

    /// An open file; made by the open operations, freed by PlatformFileClose.
    typedef struct PlatformFile
    {
        FILE* stream;
        int extraDescriptor;  ///< closed with the stream, or -1
        uint32_t flags;       ///< PLATFORM_FILE_UNBUFFERED when the stream is unbuffered
        int lastOperation;    ///< 0 none, 1 read, 2 write
    } PlatformFile;

    typedef struct PlatformFileInformation
    {
        uint64_t modificationTime;  ///< Windows file time
        uint64_t size;
        uint32_t attributes;
    } PlatformFileInformation;

    typedef struct PlatformFileSearch PlatformFileSearch;
    typedef struct PlatformDirectory PlatformDirectory;

    /// Module image memory: code, read-only and writable parts in one mapping.
    typedef struct ModuleCodeRegion
    {
        size_t codeSize;
        size_t readOnlySize;
        size_t totalSize;
        void* start;
    } ModuleCodeRegion;

    /// Trace output of the layer (level, printf format, arguments); null by default.
    typedef void (*PlatformTraceHookFunction)(int level, const char* format, ...);
    extern PlatformTraceHookFunction PlatformTraceHook;

    /// With the lock bit, a lock held elsewhere fails at once with layer error 15.
    PlatformFile* PlatformFileOpen(const char* path, void* reserved, uint32_t access, uint32_t disposition);
    /// As PlatformFileOpen, but waits up to waitMs for a held lock.
    PlatformFile* PlatformFileOpenWait(const char* path, void* reserved, uint32_t access,
                                       uint32_t disposition, uint32_t waitMs);
    /// Wraps the descriptor (marked close-on-exec); closes it on failure.
    PlatformFile* PlatformFileFromDescriptor(int descriptor, const char* mode);
    int PlatformFileClose(PlatformFile* file);
    int64_t PlatformFileRead(PlatformFile* file, void* buffer, size_t length);
    int64_t PlatformFileWrite(PlatformFile* file, const void* data, size_t length);
    int PlatformFileFlush(PlatformFile* file);
    /// origin 0 start, 1 current, 2 end; the new position or -1.
    int64_t PlatformFileSeek(PlatformFile* file, int64_t offset, int origin);
    int PlatformFileResize(PlatformFile* file, uint64_t length);
    int64_t PlatformFileSize(PlatformFile* file);
    int PlatformFileInfo(PlatformFile* file, uint64_t* modificationTime, uint64_t* size,
                         uint32_t* attributes);
    int PlatformPathInfo(const char* path, void* reserved, uint64_t* modificationTime, uint64_t* size,
                         uint32_t* attributes);
    int PlatformFileDelete(const char* path, void* reserved);
    /// Without flag bit 0 an existing target fails with the already-exists error.
    int PlatformFileRename(const char* source, void* reservedSource, const char* target, void* reservedTarget,
                           uint32_t flags);
    int PlatformFileClearAttributes(const char* path, void* reserved);
    int64_t PlatformRandomBytes(void* buffer, size_t length);

    /// TMPDIR or "/tmp", ended with "/".
    int PlatformTempDirectory(char* buffer, size_t size);
    /// Creates <directory or temp>/<prefix>.XXXXXX (mode 0600); the descriptor or -1.
    int PlatformTempFileCreate(const char* prefix, char* path, size_t size, const char* directory);
    int PlatformTempFileName(const char* prefix, char* path, size_t size, const char* directory);
    PlatformFile* PlatformTempFileOpen(const char* prefix, char* path, size_t size, const char* directory);

    /// Creates missing parents too; an existing directory gives 0 and layer error 20.
    int PlatformDirectoryCreate(const char* path, uint32_t mode, int64_t owner, int64_t group);
    int PlatformDirectoryCreateAll(const char* path);
    int PlatformDirectoryRemove(const char* path);
    PlatformDirectory* PlatformDirectoryOpen(const char* path, void* reserved);
    /// The next entry other than "." and ".."; the name is valid until the next step.
    int PlatformDirectoryNext(PlatformDirectory* directory, const char** name,
                              PlatformFileInformation* information);
    int PlatformDirectoryClose(PlatformDirectory* directory);

    PlatformFileSearch* PlatformFileSearchStart(const char* pattern, void* reserved);
    int PlatformFileSearchNext(PlatformFileSearch* search, const char** name,
                               PlatformFileInformation* information);
    int PlatformFileSearchEnd(PlatformFileSearch* search);

    size_t PlatformPageSize(void);
    /// Pages for size bytes (readable, writable; executable with flag bit 0).
    void* PlatformPagesReserve(size_t size, uint32_t flags);
    void PlatformPagesRelease(void* address);

    /// Every size must be a multiple of the page size.
    ModuleCodeRegion* ModuleCodeRegionCreate(size_t codeSize, size_t readOnlySize, size_t writableSize);
    void* ModuleCodeRegionStart(ModuleCodeRegion* region);
    /// Maps the code part from a file as read and execute, makes the read-only
    /// part read-only; the writable part stays writable.
    int ModuleCodeRegionSeal(ModuleCodeRegion* region);
    void ModuleCodeRegionRelease(ModuleCodeRegion* region);

    /// Whether executable file mappings work in the directory.
    int ModuleMapProbe(const char* directory);
    /// The directory chosen once per process (MODMAPDIR, "/tmp", HOME), or null
    /// with layer error 18.
    const char* ModuleMapDirectory(void);
    /// An unnamed file in the module map directory; the descriptor or -1.
    int ModuleMapFileCreate(void);

#ifdef __cplusplus
}
#endif
