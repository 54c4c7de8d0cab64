/*
 * Calls the host's file, page, date and clock services by number and checks both the status and
 * the values written through output pointers. Paths go in as UTF-16 texts, while effects on files
 * are checked on the real file system. Each test has a directory of its own, which the fixture
 * also makes TMPDIR and removes afterwards. Status 0 is success; the other codes tell refusals
 * apart, such as 7010 for a null argument, 7009 for a buffer that is too small and 7000 for a code
 * that is not served.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "kernel/modhost/tests/ServiceCall.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

namespace fs = std::filesystem;

constexpr std::uint32_t kReadWrite = 0x3;
constexpr std::uint32_t kCreateAlways = 2;
constexpr std::int64_t kCurrentPosition = -1;

// Widens byte by byte, which is correct for ASCII only, so names used in these tests have to stay
// within it.
std::u16string Utf16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The reverse of Utf16: keeps the low byte of each unit and runs to the terminating zero, which
// the text must have.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
    {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A directory of its own, which is also TMPDIR while the test runs.
class FileServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Worked out before TMPDIR is changed below, as temp_directory_path reads that variable.
        // The process id keeps test processes running side by side apart.
        directory = fs::temp_directory_path() / ("modhost-files-" + std::to_string(::getpid()));
        fs::remove_all(directory);
        fs::create_directories(directory);
        if (const char* previous = std::getenv("TMPDIR"))
        {
            // Copied at once, because setenv may invalidate the pointer that getenv returned.
            savedTmpdir = previous;
        }
        ::setenv("TMPDIR", directory.c_str(), 1);
    }
    void TearDown() override
    {
        // Empty stands for a variable that was not set before, which is then removed again rather
        // than set to an empty text.
        if (savedTmpdir.empty())
        {
            ::unsetenv("TMPDIR");
        }
        else
        {
            ::setenv("TMPDIR", savedTmpdir.c_str(), 1);
        }
        fs::remove_all(directory);
    }

    std::u16string PathOf(const std::string& name) const { return Utf16((directory / name).string()); }

    fs::path directory;
    std::string savedTmpdir;
};

TEST_F(FileServicesTest, PagesCarryTheirLengthBeforeTheAddressGiven)
{
    void* pages = nullptr;
    ASSERT_EQ(Service(1, 0, 0, &pages), 0u);
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The address given lies 32 bytes into a page. With pages of 4096 bytes, the last usable
    // offset is therefore 4096 - 33 = 4063, which the next line writes.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pages) % pageSize, 32u);
    static_cast<char*>(pages)[pageSize - 33] = 1;  // the whole page is usable
    EXPECT_EQ(Service(2, pages), 0u);
    EXPECT_EQ(Service(2, nullptr), 7010u);

    void* region = nullptr;
    EXPECT_EQ(Service(13, pageSize, pageSize, pageSize, nullptr), 7010u);
    // 100 is not a multiple of the page size and is refused with 7002.
    EXPECT_EQ(Service(13, 100, pageSize, pageSize, &region), 7002u);
    ASSERT_EQ(Service(13, pageSize, pageSize, pageSize, &region), 0u);
    void* start = nullptr;
    ASSERT_EQ(Service(14, region, &start), 0u);
    ASSERT_NE(start, nullptr);
    // Three sizes of one page each were asked for, so this offset is the first byte of the third
    // part.
    static_cast<char*>(start)[2 * pageSize] = 7;  // the writable part
    EXPECT_EQ(Service(15, region), 0u);
    EXPECT_EQ(static_cast<char*>(start)[2 * pageSize], 7);
    EXPECT_EQ(Service(16, region), 0u);
    EXPECT_EQ(Service(15, nullptr), 7010u);
}

TEST_F(FileServicesTest, ReadWriteSeekAndSize)
{
    const auto path = PathOf("data.bin");
    void* file = nullptr;
    ASSERT_EQ(Service(3, path.c_str(), 0, kReadWrite, kCreateAlways, 0, &file), 0u);
    std::uint64_t count = 0;
    ASSERT_EQ(Service(5, file, "hello world", 11, 0, &count), 0u);
    EXPECT_EQ(count, 11u);

    char buffer[16] = {};
    std::uint64_t position = 0;
    // Moves to offset 6 of "hello world", the "w", so that the next read without an offset returns
    // "world".
    ASSERT_EQ(Service(6, file, 6, 0, &position), 0u);
    EXPECT_EQ(position, 6u);
    // All bits set reads where the file stands; an offset seeks first.
    ASSERT_EQ(Service(4, file, buffer, 5, kCurrentPosition, &count), 0u);
    EXPECT_EQ(std::string(buffer, count), "world");
    ASSERT_EQ(Service(4, file, buffer, 5, 0, &count), 0u);
    EXPECT_EQ(std::string(buffer, count), "hello");
    EXPECT_EQ(Service(6, file, 0, 3, nullptr), 7010u);

    std::uint64_t size = 0;
    ASSERT_EQ(Service(8, file, &size), 0u);
    EXPECT_EQ(size, 11u);
    // Cuts the file from 11 bytes to 5, which the size below and the final content "hello"
    // confirm.
    ASSERT_EQ(Service(22, file, 5), 0u);
    std::uint64_t time = 0;
    std::uint32_t attributes = 0;
    ASSERT_EQ(Service(18, file, &time, &size, &attributes), 0u);
    EXPECT_EQ(size, 5u);
    EXPECT_GT(time, 116444736000000000ull);  // after 1970 as a file time
    EXPECT_EQ(Service(19, file), 0u);
    EXPECT_EQ(Service(7, file), 0u);
    EXPECT_EQ(ReadFile(directory / "data.bin"), "hello");
}

TEST_F(FileServicesTest, MissingFilesAndNullArguments)
{
    const auto missing = PathOf("missing.bin");
    void* file = nullptr;
    // The mode 3 given here does not create a missing file, unlike kCreateAlways.
    EXPECT_EQ(Service(3, missing.c_str(), 0, 1, 3, 0, &file), 7016u);
    std::int32_t lastError = 0;
    ASSERT_EQ(Service(2036, &lastError), 0u);
    // The layer has its own numbering: Linux's errno for a missing file would be 2.
    EXPECT_EQ(lastError, 11);  // no such file, as the layer reports it
    EXPECT_EQ(Service(9, missing.c_str(), 0), 7016u);
    EXPECT_EQ(Service(3, nullptr, 0, 1, 3, 0, &file), 7010u);
    EXPECT_EQ(Service(3, missing.c_str(), 0, 1, 3, 0, nullptr), 7010u);
    EXPECT_EQ(Service(4, nullptr, nullptr, 0, 0, nullptr), 7010u);
}

TEST_F(FileServicesTest, RenameReplacesOnlyWithTheReplaceBit)
{
    std::ofstream(directory / "a.txt") << "A";
    std::ofstream(directory / "b.txt") << "B";
    const auto a = PathOf("a.txt");
    const auto b = PathOf("b.txt");
    // Any failure will do here; what counts is that both files keep their content.
    EXPECT_NE(Service(17, a.c_str(), 0, b.c_str(), 0, 0), 0u);
    EXPECT_EQ(ReadFile(directory / "a.txt"), "A");
    EXPECT_EQ(ReadFile(directory / "b.txt"), "B");
    // With the last word set to 1, the rename takes the place of b.txt: its old content is gone
    // and it now holds "A".
    EXPECT_EQ(Service(17, a.c_str(), 0, b.c_str(), 0, 1), 0u);
    EXPECT_FALSE(fs::exists(directory / "a.txt"));
    EXPECT_EQ(ReadFile(directory / "b.txt"), "A");
    EXPECT_EQ(Service(9, b.c_str(), 0), 0u);
    EXPECT_FALSE(fs::exists(directory / "b.txt"));
}

TEST_F(FileServicesTest, SearchStepsThroughSortedMatches)
{
    // b.txt is made before a.txt, so the order found below is not simply that of creation; c.log
    // must be filtered out by the pattern.
    for (const char* name : {"b.txt", "a.txt", "c.log"})
    {
        std::ofstream(directory / name) << "12345";
    }
    const auto pattern = PathOf("*.txt");
    void* search = nullptr;
    ASSERT_EQ(Service(10, pattern.c_str(), 0, &search), 0u);
    const char16_t* name = nullptr;
    // Filled in by the service through a bare pointer, so the order and widths of these fields
    // must not change.
    struct
    {
        std::uint64_t time;
        std::uint64_t size;
        std::uint32_t attributes;
    } information{};
    ASSERT_EQ(Service(11, search, &name, &information), 0u);
    EXPECT_EQ(Narrow(name), "a.txt");
    EXPECT_EQ(information.size, 5u);
    // The information pointer is optional; the name alone can be asked for.
    ASSERT_EQ(Service(11, search, &name, nullptr), 0u);
    EXPECT_EQ(Narrow(name), "b.txt");
    // After the second match nothing is left, which is reported as 5000.
    EXPECT_EQ(Service(11, search, &name, nullptr), 5000u);
    EXPECT_EQ(Service(12, search), 0u);

    const auto nothing = PathOf("*.none");
    // When nothing matches, the opening call itself answers 5000 and resets the handle, so there
    // is no search to close.
    EXPECT_EQ(Service(10, nothing.c_str(), 0, &search), 5000u);
    EXPECT_EQ(search, nullptr);
    EXPECT_EQ(Service(11, nullptr, &name, nullptr), 7010u);
}

TEST_F(FileServicesTest, DirectoriesAreMadeWithTheirParents)
{
    const auto nested = PathOf("x/y/z");
    // Creates x, x/y and x/y/z in one call. Repeating it for the existing directory also succeeds.
    EXPECT_EQ(Service(300, nested.c_str()), 0u);
    EXPECT_TRUE(fs::is_directory(directory / "x/y/z"));
    EXPECT_EQ(Service(300, nested.c_str()), 0u);
    const auto parent = PathOf("x/y");
    EXPECT_EQ(Service(301, parent.c_str()), 5000u);  // not empty
    EXPECT_EQ(Service(301, nested.c_str()), 0u);
    EXPECT_FALSE(fs::exists(directory / "x/y/z"));
    EXPECT_EQ(Service(300, nullptr), 7010u);
}

TEST_F(FileServicesTest, TemporaryDirectoryAndFiles)
{
    const auto expected = directory.string() + "/";
    // Filled with "#" and longer than needed, so the comparison holds only if the service writes
    // the terminating zero itself.
    std::u16string buffer(expected.size() + 8, u'#');
    ASSERT_EQ(Service(2028, buffer.data(), buffer.size()), 0u);
    EXPECT_EQ(Narrow(buffer.c_str()), expected);
    // A text that fills the buffer exactly, or does not fit, is too small.
    EXPECT_EQ(Service(2028, buffer.data(), expected.size() + 1), 7009u);
    EXPECT_EQ(Service(2028, buffer.data(), 4), 7009u);
    ::unsetenv("TMPDIR");
    char16_t six[6];
    // Without TMPDIR the answer is "/tmp/". Its 5 characters and the zero fill the 6 units
    // exactly, which counts as too small although the text is written in full.
    EXPECT_EQ(Service(2028, six, 6), 7009u);
    EXPECT_EQ(Narrow(six), "/tmp/");
    ::setenv("TMPDIR", directory.c_str(), 1);

    // Without a directory the file goes to the temporary directory; an
    // empty directory name means the current directory.
    const auto prefix = Utf16("mod");
    char16_t path[512];
    void* file = nullptr;
    ASSERT_EQ(Service(23, prefix.c_str(), path, 512, nullptr, &file), 0u);
    const fs::path made = Narrow(path);
    EXPECT_EQ(made.parent_path(), directory);
    EXPECT_EQ(made.filename().string().substr(0, 4), "mod.");
    EXPECT_EQ(Service(5, file, "x", 1, kCurrentPosition, nullptr), 0u);
    EXPECT_EQ(Service(7, file), 0u);
    EXPECT_EQ(ReadFile(made), "x");
    EXPECT_EQ(Service(23, prefix.c_str(), path, 8, nullptr, &file), 7009u);  // the name does not fit

    // The current directory belongs to the whole process, so it is saved here and put back right
    // after the service call.
    const auto cwd = fs::current_path();
    fs::current_path(directory);
    const std::u16string empty;
    ASSERT_EQ(Service(2039, prefix.c_str(), path, 512, empty.c_str()), 0u);
    fs::current_path(cwd);
    EXPECT_EQ(Narrow(path).substr(0, 4), "mod.");
    // The name came back without a directory, so it has to be joined with the one that was current
    // during the call.
    EXPECT_TRUE(fs::exists(directory / Narrow(path)));
    EXPECT_EQ(Service(2039, prefix.c_str(), nullptr, 512, nullptr), 7010u);
}

TEST_F(FileServicesTest, DateAndTimeTexts)
{
    char16_t text[32];
    ASSERT_EQ(Service(2013, 0, 1, text, 32), 0u);
    EXPECT_EQ(Narrow(text), " 1. 1.1970");
    ASSERT_EQ(Service(2014, 0, 1, text, 32), 0u);
    EXPECT_EQ(Narrow(text), "00:00:00");
    // A short buffer cuts the text without an error, unlike service 2028: 4 units hold " 1." and
    // the zero.
    ASSERT_EQ(Service(2013, 0, 1, text, 4), 0u);
    EXPECT_EQ(Narrow(text), " 1.");
    ASSERT_EQ(Service(2014, 1709625909, 1, text, 32), 0u);  // 2024-03-05 08:05:09 UTC
    EXPECT_EQ(Narrow(text), "08:05:09");
    ASSERT_EQ(Service(2013, 1709625909, 1, text, 32), 0u);
    EXPECT_EQ(Narrow(text), " 5. 3.2024");
}

TEST_F(FileServicesTest, CalendarAndClockServices)
{
    // Nine 32-bit fields. Index 2 is the hour, 8 for 08:05:09, and index 5 the year, 2024 - 1900 =
    // 124.
    std::int32_t record[9] = {};
    ASSERT_EQ(Service(2003, 1709625909, 0, record), 0u);
    EXPECT_EQ(record[2], 8);    // hour
    EXPECT_EQ(record[5], 124);  // years since 1900
    std::int64_t back = 0;
    ASSERT_EQ(Service(2010, record, 0, &back), 0u);
    EXPECT_EQ(back, 1709625909);
    EXPECT_EQ(Service(2010, nullptr, 0, &back), 7010u);

    std::uint64_t elapsed = 99;
    ASSERT_EQ(Service(2046, 10, 4, &elapsed), 0u);
    // An end before the start gives 0 instead of wrapping around to a huge unsigned number. The
    // initial 99 shows that the service did write the value.
    EXPECT_EQ(elapsed, 0u);
    ASSERT_EQ(Service(2046, 4, 10, &elapsed), 0u);
    EXPECT_EQ(elapsed, 6u);

    std::int64_t now = 0;
    ASSERT_EQ(Service(2002, &now), 0u);
    EXPECT_GT(now, 1700000000);
    std::uint64_t fileTime = 0;
    ASSERT_EQ(Service(2037, &fileTime), 0u);
    // A file time counts 100 ns steps from 1601: dividing by 10000000 gives seconds, and
    // 11644473600 seconds lie between 1601 and 1970. It was read after now, so it cannot be
    // earlier.
    EXPECT_GE(fileTime / 10000000 - 11644473600ull, static_cast<std::uint64_t>(now));
    EXPECT_EQ(Service(2001, nullptr), 0u);
    EXPECT_EQ(Service(2045, nullptr), 7010u);
    std::uint32_t pid = 0;
    ASSERT_EQ(Service(2040, &pid), 0u);
    EXPECT_EQ(pid, static_cast<std::uint32_t>(::getpid()));
}

TEST_F(FileServicesTest, UnservedCodesAnswer7000)
{
    for (const std::uint32_t code : {20u, 21u, 24u, 2030u, 2081u, 703u, 4242u})
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(Service(code, 0, 0), 7000u);
    }
    // For this service the argument decides: 257 is answered, while 258 is treated like an
    // unserved code.
    EXPECT_EQ(Service(2062, 257), 0u);
    EXPECT_EQ(Service(2062, 258), 7000u);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
