/*
 * Tests CCrashDumpHandler by really crashing. Each test gives RunChild a body that builds its
 * handler in a forked child, so signal handlers, environment changes and the crash itself stay out
 * of the test process. The parent collects the child's standard output and its ending signal, and
 * most checks then look at the .dmp files left in the fixture's m_dir. Read32 and MemoryRanges
 * decode a dump with their own offsets, so a change of the dump layout has to be made here as
 * well.
 */
#include "infrastructure/crashdump/CrashDumpHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using Products::Common::Brix::CrashDump::CCrashDumpHandler;
using Products::Common::Brix::CrashDump::CrashInfoLine;
using testing::HasSubstr;
using testing::StartsWith;

struct ChildOutcome
{
    // Stays 0 when the child exited by itself instead of dying by a signal.
    int signal = 0;
    std::string output;
};

// Runs `body` in a child process whose standard output is captured; the
// child is expected to die by a signal.
ChildOutcome RunChild(const std::function<void()>& body)
{
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeEnds[0]);
        // The crash report is written straight to descriptor 1, so the descriptor is redirected
        // and not a C++ stream.
        dup2(pipeEnds[1], 1);
        body();
        // Reached when the body returns; _exit keeps the copied process from running the remaining
        // tests and the exit handlers.
        _exit(0);
    }
    // As long as the parent held a write end, read would not report the end of the output and the
    // loop below would hang.
    close(pipeEnds[1]);
    ChildOutcome outcome;
    char buffer[512];
    ssize_t count;
    // The pipe is drained before waitpid, since a child blocked on a full pipe would not finish.
    while ((count = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
    {
        outcome.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Little-endian: the bytes 05 00 00 00 give 5. at() throws for an offset past the end, so a
// truncated dump fails the test instead of being read out of bounds.
std::uint32_t Read32(const std::string& data, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
    {
        value = value << 8 | static_cast<unsigned char>(data.at(offset + static_cast<std::size_t>(i)));
    }
    return value;
}

// The byte ranges of the dump's memory list stream (type 5).
std::vector<std::string> MemoryRanges(const std::string& dump)
{
    std::vector<std::string> ranges;
    const std::uint32_t streams = Read32(dump, 8);
    const std::uint32_t directory = Read32(dump, 12);
    for (std::uint32_t i = 0; i < streams; ++i)
    {
        const std::size_t entry = directory + i * 12;
        if (Read32(dump, entry) != 5)
        {
            continue;
        }
        const std::uint32_t list = Read32(dump, entry + 8);
        const std::uint32_t count = Read32(dump, list);
        for (std::uint32_t r = 0; r < count; ++r)
        {
            // Descriptors of 16 bytes follow the 4-byte count, with the length at 8 and the file
            // offset at 12. For a list at 224 the second descriptor starts at 244.
            const std::size_t descriptor = list + 4 + r * 16;
            ranges.push_back(dump.substr(Read32(dump, descriptor + 12), Read32(dump, descriptor + 8)));
        }
    }
    return ranges;
}

class CrashDumpHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel runs apart; remove_all clears what an
        // earlier run with the same id may have left.
        m_dir = std::filesystem::temp_directory_path() /
                ("brix-crashdump-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::vector<std::filesystem::path> Dumps() const
    {
        std::vector<std::filesystem::path> dumps;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        {
            if (entry.path().extension() == ".dmp")
            {
                dumps.push_back(entry.path());
            }
        }
        return dumps;
    }

    std::filesystem::path m_dir;
};

void CrashBySegmentationFault()
{
    // The pointer itself is volatile, so the compiler cannot see that it is
    // null and drop the store as undefined.
    static int* volatile nowhere = nullptr;
    *nowhere = 1;
}

TEST_F(CrashDumpHandlerTest, CrashingChildLeavesAMinidumpWithItsBlocks)
{
    const struct
    {
        const char* name;
        int signal;
        void (*crash)();
    } cases[] = {{"SIGSEGV", SIGSEGV, CrashBySegmentationFault}, {"SIGABRT", SIGABRT, [] { std::abort(); }}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share m_dir, so the dump of the first must go before the second expects
        // exactly one.
        for (const auto& dump : Dumps())
        {
            std::filesystem::remove(dump);
        }
        const auto outcome = RunChild(
            [&]
            {
                CCrashDumpHandler handler;
                // The path already ends in a slash; the output expected below has a single
                // separator, so none may be added.
                handler.SetDumpDirectory(m_dir.string() + "/");
                // Filled out of order and with trailing blanks on the last
                // value: the block is in key order and trimmed at its end.
                handler.SetProperties(
                    {{"ProductName", "Hub  \n"}, {"BuildVersion", "13.1.550.0"}, {"Version", "2 "}});
                handler.SetInfoLines("modules", {{1, "first module"}, {2, "second module \t"}});
                c.crash();
            });
        EXPECT_EQ(outcome.signal, c.signal);
        const auto dumps = Dumps();
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_EQ(outcome.output, "Created mini-dump: " + dumps[0].string() + "\n");
        const auto dump = ReadFile(dumps[0]);
        EXPECT_THAT(dump, StartsWith("MDMP"));
        // Only the end of a whole block is trimmed: "Hub  \n" keeps its blanks inside the block,
        // while the final "2 " becomes "2".
        EXPECT_THAT(MemoryRanges(dump),
                    testing::UnorderedElementsAre(
                        "BRIX_MINIDUMP=1\nBuildVersion=13.1.550.0\nProductName=Hub  \n\nVersion=2",
                        "*** Varn crash dump ***\nfirst module\nsecond module"));
        // The exception stream carries the signal.
        EXPECT_EQ(Read32(dump, Read32(dump, Read32(dump, 12) + 8) + 8), static_cast<std::uint32_t>(c.signal));
    }
}

TEST_F(CrashDumpHandlerTest, BlocksFollowTheLatestCalls)
{
    const auto outcome = RunChild(
        [&]
        {
            CCrashDumpHandler handler;
            handler.SetDumpDirectory(m_dir.string());
            handler.SetProperties({{"A", "1"}});
            // The empty map drops A but leaves the marker line in the dump. Below, empty lines
            // withdraw "b" and add nothing for "c", which was not set before.
            handler.SetProperties({});
            handler.SetInfoLines("b", {{1, "old"}});
            handler.SetInfoLines("a", {{2, "kept"}});
            handler.SetInfoLines("b", {});
            handler.SetInfoLines("c", {});
            CrashBySegmentationFault();
        });
    EXPECT_EQ(outcome.signal, SIGSEGV);
    const auto dumps = Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_THAT(MemoryRanges(ReadFile(dumps[0])),
                testing::UnorderedElementsAre("BRIX_MINIDUMP=1", "*** Varn crash dump ***\nkept"));
}

TEST_F(CrashDumpHandlerTest, SettingTheDirectoryTakesTheSignalsBackFromLaterHandlers)
{
    const auto outcome = RunChild(
        [&]
        {
            CCrashDumpHandler handler;
            // A library set up later installs its own handler.
            signal(SIGSEGV, [](int) { _exit(3); });
            handler.SetDumpDirectory(m_dir.string());
            // Were the later handler still in place, the child would exit with 3 and the reported
            // signal would be 0.
            CrashBySegmentationFault();
        });
    EXPECT_EQ(outcome.signal, SIGSEGV);
    EXPECT_EQ(Dumps().size(), 1u);
}

TEST_F(CrashDumpHandlerTest, DumpsGoToTheTemporaryDirectoryUntilOneIsSet)
{
    const auto outcome = RunChild(
        [&]
        {
            // Set before the handler is constructed, and in the child only, so the test process
            // keeps its own TMPDIR.
            setenv("TMPDIR", m_dir.c_str(), 1);
            CCrashDumpHandler handler;
            std::abort();
        });
    EXPECT_EQ(outcome.signal, SIGABRT);
    ASSERT_EQ(Dumps().size(), 1u);
    EXPECT_THAT(outcome.output, HasSubstr("Created mini-dump: " + m_dir.string()));
    // Neither block was set: the memory list is empty.
    EXPECT_TRUE(MemoryRanges(ReadFile(Dumps()[0])).empty());
}

TEST_F(CrashDumpHandlerTest, AnUnwritableDirectoryIsReportedAndTheCrashPassesOn)
{
    const auto outcome = RunChild(
        [&]
        {
            CCrashDumpHandler handler;
            // This directory is not created, so the failure is expected at the crash, when the
            // dump file is opened, and not in this call.
            handler.SetDumpDirectory((m_dir / "missing").string());
            std::abort();
        });
    EXPECT_EQ(outcome.signal, SIGABRT);
    EXPECT_EQ(outcome.output, "Failed to create mini-dump\n");
}

TEST_F(CrashDumpHandlerTest, NoTemporaryDirectoryFailsTheConstruction)
{
    const auto outcome = RunChild(
        [&]
        {
            setenv("TMPDIR", (m_dir / "missing").c_str(), 1);
            try
            {
                CCrashDumpHandler handler;
            }
            catch (const std::exception&)
            {
                [[maybe_unused]] auto ignored = write(1, "thrown", 6);
            }
            // Ends the child by a signal, as RunChild expects, but by one that the dump writer
            // does not handle.
            raise(SIGTERM);
        });
    EXPECT_EQ(outcome.output, "thrown");
}

}  // namespace
