#include "infrastructure/platform/Files.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Strings.h"
#include "infrastructure/platform/Time.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

PlatformTraceHookFunction PlatformTraceHook = nullptr;

struct PlatformFileSearch
{
    std::vector<std::string> paths;
    size_t position = 0;
    std::string name;
};

struct PlatformDirectory
{
    DIR* stream;
    std::string path;
};

namespace
{

constexpr uint32_t kAccessMask = 0xC000FFCFu;
constexpr const char kDescriptorPrefix[] = "/dev/fd/";

std::mutex g_lastOpenedPathMutex;
std::string g_lastOpenedPath;

void RecordLastOpenedPath(const char* path)
{
    std::lock_guard<std::mutex> lock(g_lastOpenedPathMutex);
    g_lastOpenedPath = path;
}

std::string LastOpenedPath()
{
    std::lock_guard<std::mutex> lock(g_lastOpenedPathMutex);
    return g_lastOpenedPath;
}

// "/dev/fd/" followed by a decimal digit names that descriptor.
bool ParseDescriptorPath(const char* path, int* descriptor)
{
    const size_t prefix = sizeof(kDescriptorPrefix) - 1;
    if (!path || std::strncmp(path, kDescriptorPrefix, prefix) != 0 || path[prefix] < '0' ||
        path[prefix] > '9')
        return false;
    *descriptor = std::atoi(path + prefix);
    return true;
}

void RecordErrno(int number)
{
    PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, number);
}

void FillInformation(const struct stat& status, bool symbolicLink, PlatformFileInformation* information)
{
    information->modificationTime = UnixToFileTime(status.st_mtim.tv_sec);
    information->size = static_cast<uint64_t>(status.st_size);
    uint32_t attributes = 0;
    if (S_ISDIR(status.st_mode))
        attributes |= PLATFORM_FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISREG(status.st_mode))
        attributes |= PLATFORM_FILE_ATTRIBUTE_REGULAR;
    if (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        attributes |= PLATFORM_FILE_ATTRIBUTE_EXECUTABLE;
    if (symbolicLink)
        attributes |= PLATFORM_FILE_ATTRIBUTE_SYMLINK;
    information->attributes = attributes;
}

void StoreInformation(const PlatformFileInformation& information, uint64_t* time, uint64_t* size,
                      uint32_t* attributes)
{
    if (time)
        *time = information.modificationTime;
    if (size)
        *size = information.size;
    if (attributes)
        *attributes = information.attributes;
}

// Information of a path, following a final symbolic link (a link whose
// target is missing is reported as the link itself).
int InformationOfPath(const char* path, PlatformFileInformation* information, bool markLinks)
{
    int descriptor = -1;
    struct stat status = {};
    if (ParseDescriptorPath(path, &descriptor))
    {
        if (fstat(descriptor, &status) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        FillInformation(status, false, information);
        return 0;
    }
    bool link = false;
    if (markLinks)
    {
        if (lstat(path, &status) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        link = S_ISLNK(status.st_mode);
        struct stat target = {};
        if (link && stat(path, &target) == 0)
            status = target;
    }
    else if (stat(path, &status) != 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    FillInformation(status, link, information);
    return 0;
}

struct OpenRequest
{
    int flags = 0;
    const char* mode = nullptr;
    bool read = false;
    bool write = false;
};

bool MapAccess(uint32_t access, uint32_t disposition, OpenRequest* request)
{
    const uint32_t value = (access & ~static_cast<uint32_t>(PLATFORM_FILE_LOCK)) & kAccessMask;
    switch (value)
    {
        case 0:
        case 1:
            request->flags = O_RDONLY;
            request->mode = "r";
            request->read = true;
            break;
        case 2:
            request->flags = O_WRONLY;
            request->mode = "w";
            request->write = true;
            break;
        case 3:
            request->flags = O_RDWR;
            request->mode = "r+";
            request->read = request->write = true;
            break;
        default:
            return false;
    }
    switch (disposition)
    {
        case PLATFORM_FILE_CREATE_NEW:
            request->flags |= O_CREAT | O_EXCL | O_TRUNC;
            break;
        case PLATFORM_FILE_CREATE_ALWAYS:
            request->flags |= O_CREAT | O_TRUNC;
            break;
        case PLATFORM_FILE_OPEN_EXISTING:
            break;
        case PLATFORM_FILE_OPEN_ALWAYS:
            request->flags |= O_CREAT;
            break;
        case PLATFORM_FILE_TRUNCATE_EXISTING:
            request->flags |= O_TRUNC;
            break;
        default:
            return false;
    }
    if (access & PLATFORM_FILE_NO_FOLLOW)
        request->flags |= O_NOFOLLOW;
    if (access & PLATFORM_FILE_NON_BLOCKING)
        request->flags |= O_NONBLOCK;
    return true;
}

// Duplicates a descriptor named by a "/dev/fd/N" path after checking that it
// allows what the caller asks for.
int OpenDescriptorPath(int descriptor, const OpenRequest& request)
{
    const int status = fcntl(descriptor, F_GETFL);
    if (status < 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    const int mode = status & O_ACCMODE;
    const bool readable = mode == O_RDONLY || mode == O_RDWR;
    const bool writable = mode == O_WRONLY || mode == O_RDWR;
    const bool append = (status & O_APPEND) != 0;
    if ((request.read && !readable) ||
        (request.write && (!writable || append != ((request.flags & O_APPEND) != 0))))
    {
        PlatformSetLayerError(PLATFORM_E_ACCESS_DENIED);
        return -1;
    }
    if ((request.flags & O_TRUNC) && ftruncate(descriptor, 0) != 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    if (lseek(descriptor, 0, SEEK_SET) < 0 && errno != ESPIPE)
    {
        PlatformSetLastErrno();
        return -1;
    }
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        PlatformSetLastErrno();
    return copy;
}

// Open-file-description locks: unlike POSIX record locks they conflict with
// other opens of the same file inside this process too.
int TryLock(int descriptor, bool exclusive)
{
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return fcntl(descriptor, F_OFD_SETLK, &lock);
}

PlatformFile* OpenFile(const char* path, uint32_t access, uint32_t disposition, bool wait, uint32_t waitMs)
{
    OpenRequest request;
    if (!path || !MapAccess(access, disposition, &request))
    {
        PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
        return nullptr;
    }
    int descriptor = -1;
    int named = -1;
    if (ParseDescriptorPath(path, &named))
    {
        descriptor = OpenDescriptorPath(named, request);
        if (descriptor < 0)
            return nullptr;
    }
    else
    {
        descriptor = open(path, request.flags | O_CLOEXEC, 0600);
        if (descriptor < 0)
        {
            PlatformSetLastErrno();
            return nullptr;
        }
        if (access & PLATFORM_FILE_LOCK)
        {
            const bool exclusive = request.write;
            int64_t remaining = waitMs;
            const int64_t step = waitMs < 1000 ? 200 : waitMs / 5;
            for (;;)
            {
                if (TryLock(descriptor, exclusive) == 0)
                    break;
                const int error = errno;
                if (error != EAGAIN && error != EACCES)
                {
                    RecordErrno(error);
                    close(descriptor);
                    return nullptr;
                }
                if (!wait || remaining <= 0)
                {
                    PlatformSetLayerError(PLATFORM_E_TIMED_OUT);
                    close(descriptor);
                    return nullptr;
                }
                PlatformSleep(static_cast<uint32_t>(step < remaining ? step : remaining));
                remaining -= step;
            }
        }
    }
    RecordLastOpenedPath(path);
    PlatformFile* file = PlatformFileFromDescriptor(descriptor, request.mode);
    if (!file)
        return nullptr;
    if (access & PLATFORM_FILE_UNBUFFERED)
    {
        file->flags |= PLATFORM_FILE_UNBUFFERED;
        if (setvbuf(file->stream, nullptr, _IONBF, 0) != 0)
        {
            PlatformSetLastErrno();
            PlatformFileClose(file);
            return nullptr;
        }
    }
    return file;
}

// A read after a write (and the reverse) must reposition the stream first.
void SwitchDirection(PlatformFile* file, int operation)
{
    if (file->lastOperation != 0 && file->lastOperation != operation)
        fseeko(file->stream, 0, SEEK_CUR);
    file->lastOperation = operation;
}

int CreateTempFile(const char* prefix, char* path, size_t size, const char* directory)
{
    std::string pattern;
    if (directory)
    {
        pattern = directory;
        if (!pattern.empty() && pattern.back() != '/')
            pattern += '/';
    }
    else
    {
        char temp[4096];
        PlatformTempDirectory(temp, sizeof(temp));
        pattern = temp;
    }
    pattern += prefix ? prefix : "";
    pattern += ".XXXXXX";
    if (!path || pattern.size() + 1 > size)
    {
        PlatformSetLayerError(PLATFORM_E_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memcpy(path, pattern.c_str(), pattern.size() + 1);
    const int descriptor = mkostemp(path, O_CLOEXEC);
    if (descriptor < 0)
        PlatformSetLastErrno();
    return descriptor;
}

int SetOwner(const char* path, int64_t owner, int64_t group)
{
    if (owner == -1 && group == -1)
        return 0;
    if (chown(path, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    return 0;
}

int CreateDirectory(const std::string& path, mode_t mode, int64_t owner, int64_t group)
{
    if (mkdir(path.c_str(), mode) == 0)
        return SetOwner(path.c_str(), owner, group);
    const int error = errno;
    if (error == EEXIST)
    {
        PlatformSetLayerError(PLATFORM_E_ALREADY_EXISTS);
        return 0;
    }
    const size_t slash = path.rfind('/');
    if (error == ENOENT && slash != std::string::npos && slash > 0)
    {
        if (CreateDirectory(path.substr(0, slash), mode, owner, group) != 0)
            return -1;
        if (slash + 1 < path.size())
        {
            if (mkdir(path.c_str(), mode) != 0)
            {
                if (errno == EEXIST)
                {
                    PlatformSetLayerError(PLATFORM_E_ALREADY_EXISTS);
                    return 0;
                }
                PlatformSetLastErrno();
                return -1;
            }
        }
        return SetOwner(path.c_str(), owner, group);
    }
    RecordErrno(error);
    return -1;
}

size_t RoundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Creates an unnamed file in the directory with the given name pattern.
int CreateUnnamedFile(const char* directory, const char* name)
{
    std::string pattern = std::string(directory) + "/" + name;
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int descriptor = mkostemp(path.data(), O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    unlink(path.data());
    return descriptor;
}

std::once_flag g_mapDirectoryOnce;
std::string g_mapDirectory;
bool g_mapDirectoryFound = false;

void ChooseMapDirectory()
{
    const char* candidates[] = {std::getenv("MODMAPDIR"), "/tmp", std::getenv("HOME")};
    for (const char* candidate : candidates)
    {
        if (ModuleMapProbe(candidate))
        {
            g_mapDirectory = candidate;
            g_mapDirectoryFound = true;
            return;
        }
    }
}

}  // namespace

extern "C"
{
    PlatformFile* PlatformFileOpen(const char* path, void*, uint32_t access, uint32_t disposition)
    {
        return OpenFile(path, access, disposition, false, 0);
    }

    PlatformFile* PlatformFileOpenWait(const char* path, void*, uint32_t access, uint32_t disposition,
                                       uint32_t waitMs)
    {
        return OpenFile(path, access, disposition, true, waitMs);
    }

    PlatformFile* PlatformFileFromDescriptor(int descriptor, const char* mode)
    {
        const int flags = fcntl(descriptor, F_GETFD);
        if (flags < 0 || fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != 0)
            std::abort();
        FILE* stream = fdopen(descriptor, mode);
        if (!stream)
        {
            PlatformSetLastErrno();
            close(descriptor);
            return nullptr;
        }
        auto* file = static_cast<PlatformFile*>(std::malloc(sizeof(PlatformFile)));
        if (!file)
        {
            fclose(stream);
            RecordErrno(ENOMEM);
            return nullptr;
        }
        file->stream = stream;
        file->extraDescriptor = -1;
        file->flags = 0;
        file->lastOperation = 0;
        return file;
    }

    int PlatformFileClose(PlatformFile* file)
    {
        if (!file)
            return 0;
        int result = fclose(file->stream);
        if (result != 0)
            PlatformSetLastErrno();
        if (file->extraDescriptor >= 0 && close(file->extraDescriptor) != 0)
        {
            PlatformSetLastErrno();
            result = -1;
        }
        std::free(file);
        return result == 0 ? 0 : -1;
    }

    int64_t PlatformFileRead(PlatformFile* file, void* buffer, size_t length)
    {
        flockfile(file->stream);
        SwitchDirection(file, 1);
        const size_t count = fread_unlocked(buffer, 1, length, file->stream);
        const bool failed = count == 0 && ferror_unlocked(file->stream);
        funlockfile(file->stream);
        if (failed)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return static_cast<int64_t>(count);
    }

    int64_t PlatformFileWrite(PlatformFile* file, const void* data, size_t length)
    {
        flockfile(file->stream);
        SwitchDirection(file, 2);
        const size_t count = fwrite_unlocked(data, 1, length, file->stream);
        const bool failed = count < length && ferror_unlocked(file->stream);
        funlockfile(file->stream);
        if (failed)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return static_cast<int64_t>(count);
    }

    int PlatformFileFlush(PlatformFile* file)
    {
        if (fflush(file->stream) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return 0;
    }

    int64_t PlatformFileSeek(PlatformFile* file, int64_t offset, int origin)
    {
        static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        if (origin < 0 || origin > 2)
            std::abort();
        flockfile(file->stream);
        int64_t position = -1;
        if (fseeko(file->stream, offset, kOrigins[origin]) == 0)
            position = ftello(file->stream);
        const int error = errno;
        file->lastOperation = 0;
        funlockfile(file->stream);
        if (position < 0)
            RecordErrno(error);
        return position;
    }

    int PlatformFileResize(PlatformFile* file, uint64_t length)
    {
        flockfile(file->stream);
        int result = -1;
        if (fflush_unlocked(file->stream) == 0 &&
            ftruncate(fileno_unlocked(file->stream), static_cast<off_t>(length)) == 0 &&
            fseeko(file->stream, static_cast<off_t>(length), SEEK_SET) == 0)
            result = 0;
        const int error = errno;
        clearerr_unlocked(file->stream);
        file->lastOperation = 0;
        funlockfile(file->stream);
        if (result != 0)
            RecordErrno(error);
        return result;
    }

    int64_t PlatformFileSize(PlatformFile* file)
    {
        struct stat status = {};
        if (fstat(fileno(file->stream), &status) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return static_cast<int64_t>(status.st_size);
    }

    int PlatformFileInfo(PlatformFile* file, uint64_t* modificationTime, uint64_t* size, uint32_t* attributes)
    {
        struct stat status = {};
        if (fflush(file->stream) != 0 || fstat(fileno(file->stream), &status) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        PlatformFileInformation information = {};
        FillInformation(status, false, &information);
        StoreInformation(information, modificationTime, size, attributes);
        return 0;
    }

    int PlatformPathInfo(const char* path, void*, uint64_t* modificationTime, uint64_t* size,
                         uint32_t* attributes)
    {
        if (!path)
        {
            RecordErrno(EFAULT);
            return -1;
        }
        PlatformFileInformation information = {};
        if (InformationOfPath(path, &information, false) != 0)
            return -1;
        StoreInformation(information, modificationTime, size, attributes);
        return 0;
    }

    int PlatformFileDelete(const char* path, void*)
    {
        if (!path)
        {
            RecordErrno(EFAULT);
            return -1;
        }
        if (path[0] == '\0')
        {
            RecordErrno(EPERM);
            return -1;
        }
        int descriptor = -1;
        const int result = ParseDescriptorPath(path, &descriptor) ? ftruncate(descriptor, 0) : unlink(path);
        if (result != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return 0;
    }

    int PlatformFileRename(const char* source, void*, const char* target, void*, uint32_t flags)
    {
        if (!source || !target)
        {
            RecordErrno(EFAULT);
            return -1;
        }
        int descriptor = -1;
        if (ParseDescriptorPath(source, &descriptor) || ParseDescriptorPath(target, &descriptor))
        {
            RecordErrno(EXDEV);
            return -1;
        }
        if (!(flags & 1))
        {
            // Refuse atomically where the file system can; check first otherwise.
            if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
                return 0;
            if (errno != EINVAL && errno != ENOSYS)
            {
                PlatformSetLastErrno();
                return -1;
            }
            struct stat status = {};
            if (lstat(target, &status) == 0)
            {
                RecordErrno(EEXIST);
                return -1;
            }
        }
        if (rename(source, target) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return 0;
    }

    int PlatformFileClearAttributes(const char*, void*)
    {
        return 0;
    }

    int64_t PlatformRandomBytes(void* buffer, size_t length)
    {
        const int descriptor = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        size_t done = 0;
        int64_t result = 0;
        while (done < length)
        {
            const ssize_t count = read(descriptor, static_cast<char*>(buffer) + done, length - done);
            if (count < 0)
            {
                if (errno == EINTR)
                    continue;
                PlatformSetLastErrno();
                result = -1;
                break;
            }
            if (count == 0)
                break;
            done += static_cast<size_t>(count);
        }
        close(descriptor);
        return result < 0 ? -1 : static_cast<int64_t>(done);
    }

    int PlatformTempDirectory(char* buffer, size_t size)
    {
        const char* directory = std::getenv("TMPDIR");
        SafeStrCopy(buffer, size, directory ? directory : "/tmp");
        PathAppendSlash(buffer, size);
        return 0;
    }

    int PlatformTempFileCreate(const char* prefix, char* path, size_t size, const char* directory)
    {
        return CreateTempFile(prefix, path, size, directory);
    }

    int PlatformTempFileName(const char* prefix, char* path, size_t size, const char* directory)
    {
        const int descriptor = CreateTempFile(prefix, path, size, directory);
        if (descriptor < 0)
            return -1;
        close(descriptor);
        return 0;
    }

    PlatformFile* PlatformTempFileOpen(const char* prefix, char* path, size_t size, const char* directory)
    {
        const int descriptor = CreateTempFile(prefix, path, size, directory);
        if (descriptor < 0)
            return nullptr;
        return PlatformFileFromDescriptor(descriptor, "w+");
    }

    int PlatformDirectoryCreate(const char* path, uint32_t mode, int64_t owner, int64_t group)
    {
        PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, 0);
        if (!path || !*path)
        {
            RecordErrno(path ? ENOENT : EFAULT);
            return -1;
        }
        return CreateDirectory(path, static_cast<mode_t>(mode), owner, group);
    }

    int PlatformDirectoryCreateAll(const char* path)
    {
        return PlatformDirectoryCreate(path, 0777, -1, -1);
    }

    int PlatformDirectoryRemove(const char* path)
    {
        if (rmdir(path) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return 0;
    }

    PlatformDirectory* PlatformDirectoryOpen(const char* path, void*)
    {
        DIR* stream = opendir(path);
        if (!stream)
        {
            PlatformSetLastErrno();
            return nullptr;
        }
        auto* directory = new (std::nothrow) PlatformDirectory{stream, path};
        if (!directory)
        {
            closedir(stream);
            RecordErrno(ENOMEM);
        }
        return directory;
    }

    int PlatformDirectoryNext(PlatformDirectory* directory, const char** name,
                              PlatformFileInformation* information)
    {
        for (;;)
        {
            errno = 0;
            const struct dirent* entry = readdir(directory->stream);
            if (!entry)
            {
                if (errno != 0)
                    PlatformSetLastErrno();
                return -1;
            }
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (name)
                *name = entry->d_name;
            if (information)
            {
                const std::string full = directory->path + "/" + entry->d_name;
                *information = {};
                InformationOfPath(full.c_str(), information, true);
            }
            return 0;
        }
    }

    int PlatformDirectoryClose(PlatformDirectory* directory)
    {
        if (!directory)
            return 0;
        const int result = closedir(directory->stream);
        delete directory;
        if (result != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return 0;
    }

    PlatformFileSearch* PlatformFileSearchStart(const char* pattern, void*)
    {
        if (!pattern)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        auto* search = new (std::nothrow) PlatformFileSearch();
        if (!search)
        {
            RecordErrno(ENOMEM);
            return nullptr;
        }
        int result = 0;
        try
        {
            int descriptor = -1;
            if (ParseDescriptorPath(pattern, &descriptor))
            {
                search->paths.push_back(kDescriptorPrefix + std::to_string(descriptor));
                return search;
            }
            glob_t matches{};
            result = glob(pattern, 0, nullptr, &matches);
            if (result == 0)
            {
                for (size_t i = 0; i < matches.gl_pathc; ++i)
                    search->paths.emplace_back(matches.gl_pathv[i]);
            }
            globfree(&matches);
        }
        catch (const std::bad_alloc&)
        {
            search->paths.clear();
            result = GLOB_NOSPACE;
        }
        if (search->paths.empty())
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result == GLOB_NOSPACE ? ENOMEM : ENOENT);
            delete search;
            return nullptr;
        }
        return search;
    }

    int PlatformFileSearchNext(PlatformFileSearch* search, const char** name,
                               PlatformFileInformation* information)
    {
        if (search->position >= search->paths.size())
            return -1;
        const std::string& path = search->paths[search->position++];
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            search->name = path;
        else if (slash + 1 == path.size())
            search->name = ".";
        else
            search->name = path.substr(slash + 1);
        if (name)
            *name = search->name.c_str();
        if (information)
        {
            *information = {};
            InformationOfPath(path.c_str(), information, false);
        }
        return 0;
    }

    int PlatformFileSearchEnd(PlatformFileSearch* search)
    {
        delete search;
        return 0;
    }

    size_t PlatformPageSize(void)
    {
        static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        return pageSize;
    }

    void* PlatformPagesReserve(size_t size, uint32_t flags)
    {
        const size_t length = RoundUp(size + 32, PlatformPageSize());
        const int protection = PROT_READ | PROT_WRITE | ((flags & 1) ? PROT_EXEC : 0);
        void* start = mmap(nullptr, length, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
        {
            PlatformSetLastErrno();
            return nullptr;
        }
        *static_cast<uint64_t*>(start) = length;
        return static_cast<char*>(start) + 32;
    }

    void PlatformPagesRelease(void* address)
    {
        if (!address)
            return;
        char* start = static_cast<char*>(address) - 32;
        const uint64_t length = *reinterpret_cast<uint64_t*>(start);
        if (munmap(start, length) != 0)
            PlatformSetLastErrno();
    }

    ModuleCodeRegion* ModuleCodeRegionCreate(size_t codeSize, size_t readOnlySize, size_t writableSize)
    {
        const size_t page = PlatformPageSize();
        const size_t total = codeSize + readOnlySize + writableSize;
        if (codeSize % page || readOnlySize % page || writableSize % page || total == 0)
        {
            RecordErrno(EINVAL);
            return nullptr;
        }
        auto* region = static_cast<ModuleCodeRegion*>(std::malloc(sizeof(ModuleCodeRegion)));
        if (!region)
        {
            RecordErrno(ENOMEM);
            return nullptr;
        }
        void* start = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
        {
            PlatformSetLastErrno();
            std::free(region);
            return nullptr;
        }
        region->codeSize = codeSize;
        region->readOnlySize = readOnlySize;
        region->totalSize = total;
        region->start = start;
        if (PlatformTraceHookFunction hook = PlatformTraceHook)
            hook(2, "%s(0x%zx, 0x%zx, 0x%zx) = %p", LastOpenedPath().c_str(), codeSize, readOnlySize,
                 writableSize, start);
        return region;
    }

    void* ModuleCodeRegionStart(ModuleCodeRegion* region)
    {
        return region->start;
    }

    int ModuleCodeRegionSeal(ModuleCodeRegion* region)
    {
        if (region->codeSize != 0)
        {
            const int descriptor = ModuleMapFileCreate();
            if (descriptor < 0)
                return -1;
            const char* code = static_cast<const char*>(region->start);
            size_t written = 0;
            while (written < region->codeSize)
            {
                const ssize_t count = write(descriptor, code + written, region->codeSize - written);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0)
                {
                    PlatformSetLastErrno();
                    close(descriptor);
                    return -1;
                }
                written += static_cast<size_t>(count);
            }
            void* mapped = mmap(region->start, region->codeSize, PROT_READ | PROT_EXEC,
                                MAP_PRIVATE | MAP_FIXED, descriptor, 0);
            const int error = errno;
            close(descriptor);
            if (mapped == MAP_FAILED || mapped != region->start)
            {
                RecordErrno(mapped == MAP_FAILED ? error : EFAULT);
                return -1;
            }
        }
        if (region->readOnlySize != 0 && mprotect(static_cast<char*>(region->start) + region->codeSize,
                                                  region->readOnlySize, PROT_READ) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return 0;
    }

    void ModuleCodeRegionRelease(ModuleCodeRegion* region)
    {
        if (!region)
            return;
        if (munmap(region->start, region->totalSize) != 0)
            std::abort();
        std::free(region);
    }

    int ModuleMapProbe(const char* directory)
    {
        if (!directory || !*directory)
            return 0;
        const int descriptor = CreateUnnamedFile(directory, "modmaptest.XXXXXX");
        if (descriptor < 0)
            return 0;
        const size_t page = PlatformPageSize();
        bool passed = false;
        if (ftruncate(descriptor, static_cast<off_t>(page)) == 0)
        {
            void* mapped = mmap(nullptr, page, PROT_READ | PROT_EXEC, MAP_PRIVATE, descriptor, 0);
            if (mapped != MAP_FAILED)
            {
                passed = true;
                munmap(mapped, page);
            }
        }
        close(descriptor);
        return passed;
    }

    const char* ModuleMapDirectory(void)
    {
        std::call_once(g_mapDirectoryOnce, &ChooseMapDirectory);
        if (!g_mapDirectoryFound)
        {
            PlatformSetLayerError(PLATFORM_E_NO_MODULE_MAP_DIRECTORY);
            return nullptr;
        }
        return g_mapDirectory.c_str();
    }

    int ModuleMapFileCreate(void)
    {
        const char* directory = ModuleMapDirectory();
        if (!directory)
            return -1;
        const int descriptor = CreateUnnamedFile(directory, "modmap.XXXXXX");
        if (descriptor < 0)
            PlatformSetLastErrno();
        return descriptor;
    }

}  // extern "C"
