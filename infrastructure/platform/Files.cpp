/*
 * Implements file access on top of stdio streams, along with path operations and random bytes.
 * Opening translates the access and disposition values into open flags, obtains a descriptor (by
 * opening the path or duplicating one named by it), optionally locks it, and wraps it in a
 * PlatformFile. Reads and writes then hold the stream lock and share lastOperation, which records
 * when the stream must be repositioned between the two directions. Failures return -1 or null and
 * leave the cause in the last error.
 */
#include "infrastructure/platform/Files.h"

#include "infrastructure/platform/FilesInternal.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/RecordErrno.h"
#include "infrastructure/platform/Time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Brix::Platform;

namespace
{
// Drops bits 4, 5 and 16 to 29 before the access value is matched. A bit that remains outside the
// lowest two makes the request invalid.
constexpr uint32_t kAccessMask = 0xC000FFCFu;

// Each output is optional; a null pointer skips it.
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

// An open request in three forms that must agree: flags for open, mode for fdopen, and read and
// write for the descriptor check and the choice of lock.
struct OpenRequest
{
    int flags = 0;
    const char* mode = nullptr;
    bool read = false;
    bool write = false;
};

// Returns false for an unknown access or disposition, which the caller reports as an invalid
// argument. Access 3 with PLATFORM_FILE_CREATE_ALWAYS, for example, gives O_RDWR | O_CREAT |
// O_TRUNC and mode "r+".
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
            // Given to fdopen, "w" does not truncate; whether the content goes is decided by the
            // disposition's O_TRUNC alone.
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
            // O_EXCL makes open fail when the path exists, as one atomic step.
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
    // MapAccess does not set O_APPEND, so a descriptor in append mode is refused for writing: its
    // writes would go to the end whatever position was sought.
    if ((request.read && !readable) ||
        (request.write && (!writable || append != ((request.flags & O_APPEND) != 0))))
    {
        PlatformSetLayerError(PLATFORM_E_ACCESS_DENIED);
        return -1;
    }
    // The descriptor is already open, so the truncation that open would have done is carried out
    // here.
    if ((request.flags & O_TRUNC) && ftruncate(descriptor, 0) != 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    // Start at the beginning as a fresh open would. Pipes and sockets cannot seek and report
    // ESPIPE, which is accepted. The duplicate shares its offset with the original, so this moves
    // both.
    if (lseek(descriptor, 0, SEEK_SET) < 0 && errno != ESPIPE)
    {
        PlatformSetLastErrno();
        return -1;
    }
    // The caller gets a descriptor of its own, so closing the resulting file leaves the named one
    // open.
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
    // Start 0 with length 0 covers the whole file, including bytes added later.
    lock.l_len = 0;
    // The system requires a zero l_pid for this kind of lock.
    lock.l_pid = 0;
    return fcntl(descriptor, F_OFD_SETLK, &lock);
}

// Shared by both open calls; wait and waitMs matter only when PLATFORM_FILE_LOCK is requested.
// Closing the file releases the lock, as it belongs to the open file description.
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
        // Mode 0600 applies only when the file is created, giving access to the owner alone.
        descriptor = open(path, request.flags | O_CLOEXEC, 0600);
        if (descriptor < 0)
        {
            PlatformSetLastErrno();
            return nullptr;
        }
        if (access & PLATFORM_FILE_LOCK)
        {
            // Writers take an exclusive lock and pure readers a shared one, so several readers can
            // hold the file together.
            const bool exclusive = request.write;
            int64_t remaining = waitMs;
            // Waits under a second poll every 200 ms, longer ones five times in all. With waitMs
            // 500 the sleeps are 200, 200 and 100, making four attempts; with 2000 they are five
            // of 400, making six.
            const int64_t step = waitMs < 1000 ? 200 : waitMs / 5;
            for (;;)
            {
                if (TryLock(descriptor, exclusive) == 0)
                    break;
                const int error = errno;
                // EAGAIN and EACCES both mean that another holder conflicts; any other error would
                // not go away by waiting.
                if (error != EAGAIN && error != EACCES)
                {
                    RecordErrno(error);
                    close(descriptor);
                    return nullptr;
                }
                // Checked after the attempt, so even a wait of 0 tries the lock once, and a last
                // try follows the final sleep.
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
    // From here the descriptor belongs to this call, which closes it on failure, so it must not be
    // closed again below.
    PlatformFile* file = PlatformFileFromDescriptor(descriptor, request.mode);
    if (!file)
        return nullptr;
    if (access & PLATFORM_FILE_UNBUFFERED)
    {
        file->flags |= PLATFORM_FILE_UNBUFFERED;
        // setvbuf has to come before any other operation on the stream, hence right after its
        // creation.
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
    // lastOperation is 0 when nothing has happened since opening, seeking or resizing, 1 after a
    // read and 2 after a write. A seek by 0 keeps the position but satisfies the rule of the C
    // library. Callers hold the stream lock.
    if (file->lastOperation != 0 && file->lastOperation != operation)
        fseeko(file->stream, 0, SEEK_CUR);
    file->lastOperation = operation;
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

    // Takes ownership of the descriptor: it ends up in the returned file or is closed on failure.
    // The mode must suit the access the descriptor was opened with. A descriptor that is not open
    // aborts the process.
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
            // fclose also closes the descriptor beneath the stream.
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

    // Null is accepted. Both descriptors are closed and the memory is freed even when a step
    // fails, so the pointer is invalid after any result. fclose writes out buffered data, which is
    // why a late write error can surface here.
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
        // Holding the lock across the direction switch and the transfer keeps another thread from
        // slipping in between; the unlocked variants avoid locking again.
        flockfile(file->stream);
        SwitchDirection(file, 1);
        const size_t count = fread_unlocked(buffer, 1, length, file->stream);
        // An error counts only when nothing was read: bytes that arrived before it are returned
        // first, and 0 without an error means the end of the file.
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
        // Unlike a read, a write that stops early on an error returns -1 even if some bytes were
        // taken.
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

    // Returns the new absolute position or -1. The origin is 0 for the start, 1 for the current
    // position and 2 for the end; other values abort.
    int64_t PlatformFileSeek(PlatformFile* file, int64_t offset, int origin)
    {
        static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        if (origin < 0 || origin > 2)
            std::abort();
        flockfile(file->stream);
        int64_t position = -1;
        if (fseeko(file->stream, offset, kOrigins[origin]) == 0)
            position = ftello(file->stream);
        // Saved before unlocking so that the recorded error is the one from the seek.
        const int error = errno;
        // The stream has just been repositioned, so the next operation may go either way.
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
        // The order matters: buffered writes must reach the file before its length changes, or a
        // later flush could write them past the new end. The position finishes at the new length.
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

    // Bytes still in the stream buffer are not counted; flush first when they matter.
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
        // Flush first so that the size and time include data still in the stream buffer.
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

    // A descriptor path has no directory entry of its own to remove, so the file behind it is
    // emptied instead.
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

    // Bit 0 of flags permits replacing an existing target; without it an existing target fails
    // with EEXIST. Descriptor paths cannot be renamed and are reported as EXDEV.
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
            // EINVAL and ENOSYS mean that the file system or kernel lacks the no-replace form;
            // other errors are final.
            if (errno != EINVAL && errno != ENOSYS)
            {
                PlatformSetLastErrno();
                return -1;
            }
            struct stat status = {};
            // lstat does not follow links, so a symbolic link that points nowhere still counts as
            // an existing target.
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
        // There are no such attributes to clear here, so callers simply get success.
        return 0;
    }

    // Returns the number of bytes stored or -1. Callers must compare it with length, since an
    // early end of input gives a smaller count.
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
            // read may deliver less than asked, so each round continues behind the bytes already
            // stored; an interrupted call is simply repeated.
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
}  // extern "C"
