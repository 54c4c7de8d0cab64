/*
 * These tests run the platform's file, directory, search, temporary-file, page and code-region
 * calls against the real operating system and pin down the exact error numbers callers see. The
 * file tests share a fixture that makes a fresh directory before each test and removes it
 * afterwards, so they can use fixed names. A typical test prepares files with the standard
 * library, calls the platform layer, then checks the result through std::filesystem or a second
 * stream. The memory and random-byte tests need no directory and stand outside the fixture.
 */
#include "infrastructure/platform/Files.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Threads.h"
#include "infrastructure/platform/Time.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Owns one scratch directory per test. Google Test builds a new fixture object for each TEST_F, so
// no path or file carries over from one test to the next.
class FilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/brix-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Set only after mkdtemp succeeded; on failure the assertion returns first and root stays
        // an empty path.
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    std::string PathOf(const std::string& name) const { return (root / name).string(); }

    // Creates or truncates the file. The stream is a temporary, destroyed at the end of its
    // statement, so the content is flushed and the file closed before the path is returned.
    std::string Write(const std::string& name, const std::string& content) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << content;
        return PathOf(name);
    }

    // Reads through a separate stream, so it sees only what has already reached the file. A file
    // that cannot be opened gives an empty string.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
};

TEST_F(FilesTest, DispositionsOnExistingAndMissingFiles)
{
    // Each row pairs a request with a starting state. CREATE_NEW on an existing file, for
    // instance, must fail with 38 and leave its 5 bytes, while CREATE_ALWAYS opens the same file
    // and cuts it to 0.
    const struct
    {
        uint32_t access;
        uint32_t disposition;
        bool exists;
        bool opens;
        // Compared only when opens is false; the 0 in the other rows is a filler.
        int32_t error;
        // Compared only if the file existed or was opened. Since "hello" has 5 bytes, 5 means the
        // content was kept and 0 means it was truncated or newly made.
        uintmax_t sizeAfter;
    } cases[] = {
        {PLATFORM_FILE_WRITE, PLATFORM_FILE_CREATE_NEW, true, false, 38, 5},
        {PLATFORM_FILE_WRITE, PLATFORM_FILE_CREATE_NEW, false, true, 0, 0},
        {PLATFORM_FILE_WRITE, PLATFORM_FILE_CREATE_ALWAYS, true, true, 0, 0},
        {PLATFORM_FILE_READ, PLATFORM_FILE_OPEN_EXISTING, true, true, 0, 5},
        {PLATFORM_FILE_READ, PLATFORM_FILE_OPEN_EXISTING, false, false, 11, 0},
        {PLATFORM_FILE_WRITE, PLATFORM_FILE_OPEN_ALWAYS, true, true, 0, 5},
        {PLATFORM_FILE_READ_WRITE, PLATFORM_FILE_OPEN_ALWAYS, false, true, 0, 0},
        {PLATFORM_FILE_WRITE, PLATFORM_FILE_TRUNCATE_EXISTING, true, true, 0, 0},
        {PLATFORM_FILE_WRITE, PLATFORM_FILE_TRUNCATE_EXISTING, false, false, 11, 0},
        {PLATFORM_FILE_READ, 0, true, false, 10, 5},
        {PLATFORM_FILE_READ, 6, true, false, 10, 5},
        {4, PLATFORM_FILE_OPEN_EXISTING, true, false, 10, 5},
        {0x30 | PLATFORM_FILE_READ, PLATFORM_FILE_OPEN_EXISTING, true, true, 0, 5},  // ignored bits
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(index);
        // The index goes into the name, so no case meets a file left by an earlier one.
        const std::string path = PathOf("case" + std::to_string(index++));
        if (c.exists)
            Write(fs::path(path).filename(), "hello");
        // Clears the record, so an error left by the previous case cannot satisfy the check below.
        PlatformSetLayerError(0);
        PlatformFile* file = PlatformFileOpen(path.c_str(), nullptr, c.access, c.disposition);
        EXPECT_EQ(file != nullptr, c.opens);
        if (!c.opens)
        {
            EXPECT_EQ(PlatformGetLastError(), c.error);
        }
        // Runs for refused opens too, where file is null: closing null must report success.
        EXPECT_EQ(PlatformFileClose(file), 0);
        if (c.exists || c.opens)
        {
            EXPECT_EQ(fs::file_size(path), c.sizeAfter);
        }
        // Only files that the call itself created are checked: they must be readable and writable
        // by the owner and closed to everybody else (0600).
        if (c.opens && !c.exists)
        {
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
}

TEST_F(FilesTest, SecondLockInTheSameProcessFailsAndRetries)
{
    const std::string path = Write("locked", "data");
    // This lock is taken with write access and keeps out both the reader and the writer tried
    // next. The read-only locks at the end of the test coexist, so the access bits decide between
    // an exclusive and a shared lock.
    PlatformFile* holder = PlatformFileOpen(
        path.c_str(), nullptr, PLATFORM_FILE_READ_WRITE | PLATFORM_FILE_LOCK, PLATFORM_FILE_OPEN_EXISTING);
    ASSERT_NE(holder, nullptr);

    PlatformSetLayerError(0);
    // Classic POSIX record locks belong to the process and would let this second open through. The
    // refusal expected here therefore needs a lock that also counts between two handles of one
    // process.
    EXPECT_EQ(PlatformFileOpen(path.c_str(), nullptr, PLATFORM_FILE_READ | PLATFORM_FILE_LOCK,
                               PLATFORM_FILE_OPEN_EXISTING),
              nullptr);
    EXPECT_EQ(PlatformGetLastError(), 15);

    // The wait is 500 ms but only 400 are demanded, which leaves room for coarse clocks and for
    // retry steps that stop short of the limit.
    const uint64_t start = PlatformTickMs();
    EXPECT_EQ(PlatformFileOpenWait(path.c_str(), nullptr, PLATFORM_FILE_WRITE | PLATFORM_FILE_LOCK,
                                   PLATFORM_FILE_OPEN_EXISTING, 500),
              nullptr);
    EXPECT_EQ(PlatformGetLastError(), 15);
    EXPECT_GE(PlatformTickMs() - start, 400u);  // it did retry for the wait

    // Without the lock bit nothing is refused.
    PlatformFile* plain =
        PlatformFileOpen(path.c_str(), nullptr, PLATFORM_FILE_READ, PLATFORM_FILE_OPEN_EXISTING);
    EXPECT_NE(plain, nullptr);
    PlatformFileClose(plain);

    // A waiter gets the lock once the holder closes.
    struct Waiter
    {
        // Lives on this test's stack and is shared with the thread, so the join must come before
        // the test can return or read file.
        std::string path;
        PlatformFile* file = nullptr;
    } waiter{path};
    PlatformThread* thread = PlatformThreadCreate(
        [](void* argument) -> int
        {
            auto* w = static_cast<Waiter*>(argument);
            // The long limit only bounds a hang: the call is expected to return once the lock is
            // free, so a slow machine does not fail the test.
            w->file = PlatformFileOpenWait(w->path.c_str(), nullptr, PLATFORM_FILE_READ | PLATFORM_FILE_LOCK,
                                           PLATFORM_FILE_OPEN_EXISTING, 20000);
            return 0;
        },
        &waiter);
    // The thread may try the lock before or after this close. Both orders must end with the waiter
    // holding it.
    EXPECT_EQ(PlatformFileClose(holder), 0);
    // The join also makes the thread's write to waiter.file visible here.
    PlatformThreadJoin(thread, nullptr);
    ASSERT_NE(waiter.file, nullptr);

    // Shared locks do not exclude each other.
    PlatformFile* reader = PlatformFileOpen(path.c_str(), nullptr, PLATFORM_FILE_READ | PLATFORM_FILE_LOCK,
                                            PLATFORM_FILE_OPEN_EXISTING);
    EXPECT_NE(reader, nullptr);
    PlatformFileClose(reader);
    PlatformFileClose(waiter.file);
}

TEST_F(FilesTest, ReadAfterWriteContinuesAtTheCurrentPosition)
{
    // The eight bytes change as follows: writing XYZ replaces abc and leaves the position at 3,
    // reading three bytes gives def and moves it to 6, and writing ! replaces g. The result is
    // XYZdef!h.
    const std::string path = Write("rw", "abcdefgh");
    PlatformFile* file =
        PlatformFileOpen(path.c_str(), nullptr, PLATFORM_FILE_READ_WRITE, PLATFORM_FILE_OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    // No seek or flush stands between this write, the read and the next write, although a plain C
    // stdio stream would require one at each change of direction.
    EXPECT_EQ(PlatformFileWrite(file, "XYZ", 3), 3);
    // Zero-filled and longer than the three bytes read, so the text is terminated for the string
    // comparison.
    char buffer[8] = {};
    EXPECT_EQ(PlatformFileRead(file, buffer, 3), 3);
    EXPECT_STREQ(buffer, "def");
    EXPECT_EQ(PlatformFileWrite(file, "!", 1), 1);
    // The third argument picks the origin: 0 is the start, 1 the current position and 2 the end.
    // The return value is the new position.
    EXPECT_EQ(PlatformFileSeek(file, 0, 0), 0);
    char all[16] = {};
    // Asking for more than the file holds is a short read, not a failure: 16 requested, 8
    // delivered.
    EXPECT_EQ(PlatformFileRead(file, all, sizeof(all)), 8);
    EXPECT_STREQ(all, "XYZdef!h");
    EXPECT_EQ(PlatformFileRead(file, all, sizeof(all)), 0);  // end of file is not an error
    // Two bytes before the end of an 8-byte file is position 6.
    EXPECT_EQ(PlatformFileSeek(file, -2, 2), 6);

    EXPECT_EQ(PlatformFileResize(file, 20), 0);
    EXPECT_EQ(PlatformFileSize(file), 20);
    // The position was 6 before the resize. A move of 0 from the current position now reports 20,
    // so resizing also moves the position to the new end.
    EXPECT_EQ(PlatformFileSeek(file, 0, 1), 20);
    uint64_t size = 0;
    uint32_t attributes = 0;
    uint64_t time = 0;
    EXPECT_EQ(PlatformFileInfo(file, &time, &size, &attributes), 0);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(attributes, static_cast<uint32_t>(PLATFORM_FILE_ATTRIBUTE_REGULAR));
    // Every output is optional; a caller passes null for what it does not need.
    EXPECT_EQ(PlatformFileInfo(file, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(PlatformFileClose(file), 0);
    EXPECT_EQ(PlatformFileClose(nullptr), 0);

    PlatformFile* unbuffered = PlatformFileOpen(
        path.c_str(), nullptr, PLATFORM_FILE_WRITE | PLATFORM_FILE_UNBUFFERED, PLATFORM_FILE_OPEN_EXISTING);
    ASSERT_NE(unbuffered, nullptr);
    EXPECT_TRUE(unbuffered->flags & PLATFORM_FILE_UNBUFFERED);
    EXPECT_EQ(PlatformFileWrite(unbuffered, "Q", 1), 1);
    EXPECT_EQ(Read(path)[0], 'Q');  // reached the file without a flush
    PlatformFileClose(unbuffered);
}

TEST_F(FilesTest, DescriptorPaths)
{
    const std::string path = Write("fd", "content");
    const int descriptor = open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    const std::string fdPath = "/dev/fd/" + std::to_string(descriptor);
    // Moves the offset away from the start on purpose. A read from 3 would give only the 4 bytes
    // "tent", so the full 7 bytes below prove that the open rewinds.
    lseek(descriptor, 3, SEEK_SET);

    PlatformFile* file =
        PlatformFileOpen(fdPath.c_str(), nullptr, PLATFORM_FILE_READ, PLATFORM_FILE_OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(PlatformFileRead(file, buffer, sizeof(buffer)), 7);  // rewound to 0
    EXPECT_STREQ(buffer, "content");
    PlatformFileClose(file);
    // F_GETFD fails on a closed descriptor, so this shows that closing the PlatformFile left the
    // caller's own descriptor alone.
    EXPECT_NE(fcntl(descriptor, F_GETFD), -1);  // the original stays open

    // The descriptor was opened with O_RDONLY, and a path that names it cannot gain write access:
    // the request fails with 13.
    EXPECT_EQ(PlatformFileOpen(fdPath.c_str(), nullptr, PLATFORM_FILE_WRITE, PLATFORM_FILE_OPEN_EXISTING),
              nullptr);
    EXPECT_EQ(PlatformGetLastError(), 13);

    uint64_t size = 0;
    EXPECT_EQ(PlatformPathInfo(fdPath.c_str(), nullptr, nullptr, &size, nullptr), 0);
    EXPECT_EQ(size, 7u);

    // Searching a descriptor path yields exactly one entry, named by the descriptor number and not
    // by the file behind it, and then ends.
    PlatformFileSearch* search = PlatformFileSearchStart(fdPath.c_str(), nullptr);
    ASSERT_NE(search, nullptr);
    const char* name = nullptr;
    PlatformFileInformation information = {};
    EXPECT_EQ(PlatformFileSearchNext(search, &name, &information), 0);
    EXPECT_EQ(std::string(name), std::to_string(descriptor));
    EXPECT_EQ(information.size, 7u);
    EXPECT_EQ(PlatformFileSearchNext(search, &name, &information), -1);
    PlatformFileSearchEnd(search);

    const int writable = open(path.c_str(), O_WRONLY);
    const std::string writablePath = "/dev/fd/" + std::to_string(writable);
    // Deleting through a descriptor path empties the file but keeps its name, which is why this
    // descriptor is opened for writing.
    EXPECT_EQ(PlatformFileDelete(writablePath.c_str(), nullptr), 0);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    // Refused although the last argument permits replacing a target.
    EXPECT_EQ(PlatformFileRename(writablePath.c_str(), nullptr, PathOf("x").c_str(), nullptr, 1), -1);
    EXPECT_EQ(PlatformGetLastError(), 39);  // cross-device
    close(writable);
    close(descriptor);
}

TEST_F(FilesTest, RenameDeleteAndInformation)
{
    const std::string a = Write("a", "1");
    const std::string b = Write("b", "22");
    // The last argument decides about an existing target: with 0 the call fails with 38 and b
    // keeps "22", with 1 a replaces b.
    EXPECT_EQ(PlatformFileRename(a.c_str(), nullptr, b.c_str(), nullptr, 0), -1);
    EXPECT_EQ(PlatformGetLastError(), 38);
    EXPECT_EQ(Read(b), "22");
    EXPECT_EQ(PlatformFileRename(a.c_str(), nullptr, b.c_str(), nullptr, 1), 0);
    EXPECT_EQ(Read(b), "1");
    EXPECT_EQ(PlatformFileRename(b.c_str(), nullptr, PathOf("c").c_str(), nullptr, 0), 0);
    EXPECT_EQ(PlatformFileRename(nullptr, nullptr, b.c_str(), nullptr, 0), -1);
    EXPECT_EQ(PlatformGetLastError(), 10);

    // An empty path has its own error, 29, distinct from the 11 of a name that does not exist.
    EXPECT_EQ(PlatformFileDelete("", nullptr), -1);
    EXPECT_EQ(PlatformGetLastError(), 29);
    EXPECT_EQ(PlatformFileDelete(PathOf("c").c_str(), nullptr), 0);
    EXPECT_EQ(PlatformFileDelete(PathOf("c").c_str(), nullptr), -1);
    EXPECT_EQ(PlatformGetLastError(), 11);

    const std::string tool = Write("tool", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    // A new directory normally carries the execute bits that permit entering it, hence the
    // EXECUTABLE attribute in its expected value.
    fs::create_directory(PathOf("dir"));
    const struct
    {
        std::string path;
        uint32_t attributes;
    } cases[] = {{tool, PLATFORM_FILE_ATTRIBUTE_REGULAR | PLATFORM_FILE_ATTRIBUTE_EXECUTABLE},
                 {PathOf("dir"), PLATFORM_FILE_ATTRIBUTE_DIRECTORY | PLATFORM_FILE_ATTRIBUTE_EXECUTABLE}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        uint64_t time = 0;
        uint32_t attributes = 0;
        ASSERT_EQ(PlatformPathInfo(c.path.c_str(), nullptr, &time, nullptr, &attributes), 0);
        EXPECT_EQ(attributes, c.attributes);
        // The reference time comes straight from stat in whole seconds, so the platform call must
        // not add the fraction of a second that the file system may keep.
        struct stat status = {};
        stat(c.path.c_str(), &status);
        EXPECT_EQ(time, UnixToFileTime(status.st_mtime));
    }
    EXPECT_EQ(PlatformPathInfo(PathOf("missing").c_str(), nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(PlatformGetLastError(), 11);
    EXPECT_EQ(PlatformFileClearAttributes(tool.c_str(), nullptr), 0);
}

TEST_F(FilesTest, TemporaryFiles)
{
    // The text is copied at once because setenv may invalidate the pointer getenv returned.
    // Afterwards saved serves only to tell "unset" from "set".
    const char* saved = getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", root.c_str(), 1);
    char directory[512];
    EXPECT_EQ(PlatformTempDirectory(directory, sizeof(directory)), 0);
    // The variable holds no trailing slash; the call must add it so that a name can be appended
    // directly.
    EXPECT_EQ(std::string(directory), root.string() + "/");

    char path[512];
    ASSERT_EQ(PlatformTempFileName("report", path, sizeof(path), nullptr), 0);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(std::string(path).rfind(root.string() + "/report.", 0), 0u);
    // The call has already created the file, empty and private to its owner; it does not merely
    // propose a free name.
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    fs::create_directory(PathOf("sub"));
    // An explicit directory takes precedence over TMPDIR, which still points at root here.
    PlatformFile* file = PlatformTempFileOpen("dump", path, sizeof(path), PathOf("sub").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(path).rfind(PathOf("sub") + "/dump.", 0), 0u);
    EXPECT_EQ(PlatformFileWrite(file, "abc", 3), 3);
    // The same handle must be able to read back what it wrote.
    EXPECT_EQ(PlatformFileSeek(file, 0, 0), 0);
    char buffer[4] = {};
    EXPECT_EQ(PlatformFileRead(file, buffer, 3), 3);
    EXPECT_STREQ(buffer, "abc");
    PlatformFileClose(file);

    // Too small even for the directory part, which is longer than 16 characters, so the call must
    // fail with 8.
    char small[8];
    EXPECT_EQ(PlatformTempFileCreate("x", small, sizeof(small), nullptr), -1);
    EXPECT_EQ(PlatformGetLastError(), 8);

    if (saved)
        setenv("TMPDIR", savedValue.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // The expectation follows the environment of the run: "/var/tmp" becomes "/var/tmp/", a value
    // that already ends in a slash stays as it is, and an unset variable gives "/tmp/".
    EXPECT_EQ(PlatformTempDirectory(directory, sizeof(directory)), 0);
    EXPECT_EQ(std::string(directory), saved ? savedValue + (savedValue.back() == '/' ? "" : "/") : "/tmp/");
}

TEST_F(FilesTest, DirectoriesAndListings)
{
    const std::string nested = PathOf("a/b/c");
    // A nonzero error is planted first, so the 0 below shows that creating the directories resets
    // the record.
    PlatformSetLayerError(7);
    EXPECT_EQ(PlatformDirectoryCreateAll(nested.c_str()), 0);
    EXPECT_EQ(PlatformGetLastError(), 0);
    EXPECT_TRUE(fs::is_directory(nested));
    // An existing directory counts as success, yet the record says 20, so a caller can tell "made"
    // from "was there".
    EXPECT_EQ(PlatformDirectoryCreateAll(nested.c_str()), 0);
    EXPECT_EQ(PlatformGetLastError(), 20);
    // The missing parent x is created as well, and the trailing slash is accepted.
    EXPECT_EQ(PlatformDirectoryCreate(PathOf("x/y/").c_str(), 0700, -1, -1), 0);
    EXPECT_TRUE(fs::is_directory(PathOf("x/y")));
    // a/b still contains c, so removal is refused with 52; the innermost directory has to go
    // first.
    EXPECT_EQ(PlatformDirectoryRemove(PathOf("a/b").c_str()), -1);
    EXPECT_EQ(PlatformGetLastError(), 52);
    EXPECT_EQ(PlatformDirectoryRemove(nested.c_str()), 0);

    Write("a/file.txt", "12345");
    fs::create_symlink(PathOf("a/file.txt"), PathOf("a/link"));
    PlatformDirectory* directory = PlatformDirectoryOpen(PathOf("a").c_str(), nullptr);
    ASSERT_NE(directory, nullptr);
    std::map<std::string, PlatformFileInformation> seen;
    const char* name = nullptr;
    PlatformFileInformation information = {};
    // The map copies both name and information, so nothing depends on what the next call does to
    // them.
    while (PlatformDirectoryNext(directory, &name, &information) == 0)
        seen[name] = information;
    EXPECT_EQ(PlatformDirectoryClose(directory), 0);
    // Exactly b, file.txt and link: the entries "." and ".." are left out of this listing.
    ASSERT_EQ(seen.size(), 3u);
    // Only the directory bit is compared because a directory may carry further bits, such as
    // EXECUTABLE.
    EXPECT_EQ(seen["b"].attributes & PLATFORM_FILE_ATTRIBUTE_DIRECTORY,
              static_cast<uint32_t>(PLATFORM_FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(seen["file.txt"].size, 5u);
    // A link reports its own nature together with the type of its target.
    EXPECT_EQ(seen["link"].attributes,
              static_cast<uint32_t>(PLATFORM_FILE_ATTRIBUTE_SYMLINK | PLATFORM_FILE_ATTRIBUTE_REGULAR));
    EXPECT_EQ(PlatformDirectoryOpen(PathOf("none").c_str(), nullptr), nullptr);
    EXPECT_EQ(PlatformGetLastError(), 11);
    EXPECT_EQ(PlatformDirectoryClose(nullptr), 0);
}

TEST_F(FilesTest, SearchByPattern)
{
    // b.log is written before a.log, while the expected list is sorted by name. c.txt must be
    // filtered out.
    Write("b.log", "22");
    Write("a.log", "1");
    Write("c.txt", "333");
    PlatformFileSearch* search = PlatformFileSearchStart(PathOf("*.log").c_str(), nullptr);
    ASSERT_NE(search, nullptr);
    std::vector<std::string> names;
    const char* name = nullptr;
    PlatformFileInformation information = {};
    while (PlatformFileSearchNext(search, &name, &information) == 0)
        names.push_back(std::string(name) + ":" + std::to_string(information.size));
    EXPECT_EQ(PlatformFileSearchEnd(search), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"a.log:1", "b.log:2"}));

    // With nothing after the slash, the search covers the directory itself and starts with ".",
    // unlike the directory listing.
    search = PlatformFileSearchStart((root.string() + "/").c_str(), nullptr);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(PlatformFileSearchNext(search, &name, &information), 0);
    EXPECT_STREQ(name, ".");
    PlatformFileSearchEnd(search);

    // A pattern without a match already fails at the start; there is no empty search to step
    // through or end.
    EXPECT_EQ(PlatformFileSearchStart(PathOf("*.none").c_str(), nullptr), nullptr);
}

TEST(MappedMemoryTest, PageReservation)
{
    const size_t page = PlatformPageSize();
    EXPECT_GE(page, 4096u);
    // The sizes sit around the 32 bytes kept before the returned memory. With 4096-byte pages,
    // 4064 + 32 fills one page exactly, 4065 + 32 needs a second one, and 0 still takes a whole
    // page.
    for (size_t size : {size_t{0}, page - 32, page - 31, 3 * page})
    {
        SCOPED_TRACE(size);
        auto* memory = static_cast<unsigned char*>(PlatformPagesReserve(size, 0));
        ASSERT_NE(memory, nullptr);
        // The total mapped length, bookkeeping included, is stored as a 64-bit number 32 bytes
        // before the returned pointer.
        const uint64_t length = *reinterpret_cast<uint64_t*>(memory - 32);
        EXPECT_EQ(length % page, 0u);
        EXPECT_GE(length, size + 32);
        // Together with the two checks above, this allows only the smallest sufficient number of
        // pages.
        EXPECT_LT(length, size + 32 + page);
        // Touches every usable byte up to the stated end, so a mapping shorter than its recorded
        // length would be likely to fault.
        std::memset(memory, 0xAB, length - 32);
        PlatformPagesRelease(memory);
    }
    PlatformPagesRelease(nullptr);
}

namespace
{

// The hook is a plain function pointer and cannot carry state, so the captured line has to be
// global. Each call replaces the previous one.
std::string g_traceLine;

// Expands the message like printf, cutting it at 511 characters, and puts the level in front:
// level 2 gives "2 " followed by the text.
void CaptureTrace(int level, const char* format, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    g_traceLine = std::to_string(level) + " " + buffer;
}

}  // namespace

TEST(MappedMemoryTest, CodeRegionRoundTrip)
{
    const size_t page = PlatformPageSize();
    // Sizes must be whole pages; one byte more is refused with 10.
    EXPECT_EQ(ModuleCodeRegionCreate(page + 1, 0, 0), nullptr);
    EXPECT_EQ(PlatformGetLastError(), 10);

    ASSERT_TRUE(ModuleMapProbe("/tmp"));
    EXPECT_FALSE(ModuleMapProbe(""));
    EXPECT_FALSE(ModuleMapProbe(nullptr));
    EXPECT_FALSE(ModuleMapProbe("/definitely/not/here"));
    ASSERT_NE(ModuleMapDirectory(), nullptr);

    // Installed only around the creation and removed before the next assertion, which could leave
    // the test early with the hook still set.
    PlatformTraceHook = &CaptureTrace;
    ModuleCodeRegion* region = ModuleCodeRegionCreate(page, page, page);
    PlatformTraceHook = nullptr;
    ASSERT_NE(region, nullptr);
    // Builds the page size in hexadecimal without a prefix, so for 4096-byte pages the search text
    // is "(0x1000,".
    EXPECT_NE(g_traceLine.find("(0x" +
                               [&]
                               {
                                   char hex[32];
                                   snprintf(hex, sizeof(hex), "%zx", page);
                                   return std::string(hex);
                               }() +
                               ","),
              std::string::npos);
    EXPECT_EQ(g_traceLine.rfind("2 ", 0), 0u);

    // The three parts follow each other from here, one page each in this test: code, constants,
    // then writable data.
    auto* start = static_cast<unsigned char*>(ModuleCodeRegionStart(region));
    // x86-64: mov eax, 42; ret
    const unsigned char code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
    std::memcpy(start, code, sizeof(code));
    // Nine bytes: eight letters and the terminating zero.
    std::memcpy(start + page, "constant", 9);
    // Code and constants must be in place before this call, because afterwards the constants page
    // can no longer be written.
    ASSERT_EQ(ModuleCodeRegionSeal(region), 0);

    // Runs the copied bytes as a function, which works only on an x86-64 processor.
    auto function = reinterpret_cast<int (*)()>(start);
    EXPECT_EQ(function(), 42);
    EXPECT_STREQ(reinterpret_cast<const char*>(start + page), "constant");
    start[2 * page] = 7;  // the writable part stays writable
    EXPECT_EQ(start[2 * page], 7);
    ModuleCodeRegionRelease(region);
}

TEST(MappedMemoryTest, SealedPartsRefuseWrites)
{
    const size_t page = PlatformPageSize();
    // The statement runs in a child process, so the expected fault does not end the test run. The
    // store hits the first byte of the constants page, and volatile keeps the compiler from
    // dropping it as unused.
    EXPECT_DEATH(
        {
            ModuleCodeRegion* region = ModuleCodeRegionCreate(page, page, 0);
            ModuleCodeRegionSeal(region);
            static_cast<volatile unsigned char*>(ModuleCodeRegionStart(region))[page] = 1;
        },
        "");
}

TEST(RandomBytesTest, FillsTheWholeBuffer)
{
    std::vector<unsigned char> first(4096, 0), second(4096, 0);
    EXPECT_EQ(PlatformRandomBytes(first.data(), first.size()), 4096);
    EXPECT_EQ(PlatformRandomBytes(second.data(), second.size()), 4096);
    // Two random 4096-byte buffers practically never coincide, so equality would mean constant or
    // repeated output.
    EXPECT_NE(first, second);
    EXPECT_EQ(PlatformRandomBytes(first.data(), 0), 0);
}
