/*
 * Drives the rotating file sink through a real spdlog logger and checks when it rotates, how older
 * files move up by index, which one is dropped and what the archive callback receives. Make builds
 * the sink and logger with a fixed line format, so that each record has a known byte count and
 * small limits are enough. The callback and the error handler fill m_archived and m_errors, and
 * the tests compare these and the files on disk with what they expect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <zlib.h>

#include "TempDir.h"
#include "infrastructure/logging/GzipArchive.h"
#include "infrastructure/logging/RotatingArchiveFileSink.h"

using Sink = Brix::rotating_archive_file_sink<std::mutex>;
using ::testing::HasSubstr;

namespace
{

// Decompresses a gzip file completely; fails the test when it is not valid.
std::string Gunzip(const std::string& path)
{
    gzFile file = gzopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    // A failed EXPECT does not leave the function, so a null handle has to be stopped here before
    // it reaches gzread.
    if (file == nullptr)
    {
        return {};
    }
    std::string content;
    char block[4096];
    int count = 0;
    // gzread returns 0 at the end and a negative count on an error, so the last count tells after
    // the loop which of the two ended it.
    while ((count = gzread(file, block, sizeof(block))) > 0)
    {
        content.append(block, static_cast<std::size_t>(count));
    }
    int error = Z_OK;
    // The error state belongs to the handle, so it is fetched before gzclose frees it.
    gzerror(file, &error);
    EXPECT_GE(count, 0) << path;
    EXPECT_EQ(error, Z_OK) << path;
    EXPECT_EQ(gzclose(file), Z_OK) << path;
    return content;
}

bool IsGzip(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The zeros stay in place when the file is missing or too short, which makes the answer false.
    unsigned char magic[2] = {0, 0};
    in.read(reinterpret_cast<char*>(magic), 2);
    return magic[0] == 0x1f && magic[1] == 0x8b;
}

class RotatingArchiveFileSinkTest : public TempDirTest
{
protected:
    std::string X() const { return PathOf("trace.log"); }
    std::string X(int index) const { return X() + "." + std::to_string(index); }
    // Gz(2) is trace.log.2.gz, the archived form of X(2), which is trace.log.2.
    std::string Gz(int index) const { return X(index) + ".gz"; }

    // A logger whose lines are exactly the message followed by "\n".
    std::shared_ptr<spdlog::logger> Make(std::uint64_t limit, std::uint64_t kept, bool archive = true,
                                         bool rotateOnOpen = false)
    {
        // Without archive the callback stays empty, and the sink is expected to leave rotated
        // files as they are.
        Sink::archive_callback callback;
        if (archive)
        {
            callback = [this](const std::string& path)
            {
                // The path is noted before compressing, so a call counts even when the compression
                // fails.
                m_archived.push_back(path);
                Brix::Common::TraceLog::CompressRotatedFile(path);
            };
        }
        m_sink = std::make_shared<Sink>(X(), limit, kept, ".gz", callback, rotateOnOpen);
        // Only the message and a fixed "\n" are written, so a record takes its length plus 1 byte,
        // whatever the platform's line end is.
        m_sink->set_formatter(
            std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, "\n"));
        auto logger = std::make_shared<spdlog::logger>("test", m_sink);
        logger->set_level(spdlog::level::trace);
        // Flushing after each record lets a test read the file right after logging.
        logger->flush_on(spdlog::level::trace);
        // Errors of the sink must reach the test, not the library's default handler.
        logger->set_error_handler([this](const std::string& message) { m_errors.push_back(message); });
        return logger;
    }

    std::shared_ptr<Sink> m_sink;
    std::vector<std::string> m_archived;
    std::vector<std::string> m_errors;
};

TEST_F(RotatingArchiveFileSinkTest, RotatesOnlyWhenTheLimitWouldBeExceeded)
{
    auto logger = Make(10, 3);
    logger->info("abcd");   // 5 bytes
    logger->info("efghi");  // 6 bytes: 11 > 10, rotate first
    EXPECT_EQ(ReadFile(X()), "efghi\n");
    EXPECT_EQ(Gunzip(Gz(0)), "abcd\n");
    EXPECT_FALSE(std::filesystem::exists(X(0)));

    logger->info("jkl");  // 6 + 4 = 10: exactly the limit, no rotation
    EXPECT_EQ(ReadFile(X()), "efghi\njkl\n");
    // An empty message still writes its line end: 10 + 1 = 11 is over the limit of 10.
    logger->info("");  // 1 more byte rotates
    EXPECT_EQ(ReadFile(X()), "\n");
    EXPECT_EQ(Gunzip(Gz(0)), "efghi\njkl\n");
    EXPECT_EQ(Gunzip(Gz(1)), "abcd\n");
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(RotatingArchiveFileSinkTest, RealSizedTraceLogRotatesAtTenMebibytes)
{
    auto logger = Make(10485760, 100);
    const std::string line(1023, 'x');  // 1024 bytes with the line end
    // 10240 lines of 1024 bytes are 10485760 bytes, exactly the limit, so the loop must end
    // without a rotation.
    for (int i = 0; i < 10240; ++i)
    {
        logger->info(line);
    }
    EXPECT_EQ(std::filesystem::file_size(X()), 10485760u);
    EXPECT_FALSE(std::filesystem::exists(Gz(0)));
    logger->info("next");
    EXPECT_EQ(ReadFile(X()), "next\n");
    const std::string archived = Gunzip(Gz(0));
    EXPECT_EQ(archived.size(), 10485760u);
    EXPECT_EQ(archived.substr(0, 1024), line + "\n");
    // The repeated text must shrink from 10 MiB to less than 1 MiB, which shows that the archive
    // is really compressed.
    EXPECT_LT(std::filesystem::file_size(Gz(0)), 1048576u);
}

TEST_F(RotatingArchiveFileSinkTest, OversizedRecordGetsAFileOfItsOwn)
{
    auto logger = Make(4, 2);
    // The record has 11 bytes and breaks the limit of 4 even in an empty file. The empty active
    // file is therefore rotated first and leaves an empty archive.
    logger->info("0123456789");
    EXPECT_EQ(ReadFile(X()), "0123456789\n");
    EXPECT_EQ(Gunzip(Gz(0)), "");
    logger->info("a");
    EXPECT_EQ(ReadFile(X()), "a\n");
    EXPECT_EQ(Gunzip(Gz(0)), "0123456789\n");
    EXPECT_EQ(Gunzip(Gz(1)), "");
}

TEST_F(RotatingArchiveFileSinkTest, ZeroLimitRotatesBeforeEveryRecord)
{
    // With limit 0 even the first record is too large, so the empty starting file is rotated too
    // and ends up at index 1 after the second record.
    auto logger = Make(0, 5);
    logger->info("one");
    logger->info("two");
    EXPECT_EQ(ReadFile(X()), "two\n");
    EXPECT_EQ(Gunzip(Gz(0)), "one\n");
    EXPECT_EQ(Gunzip(Gz(1)), "");
}

TEST_F(RotatingArchiveFileSinkTest, ExistingFilesMoveUpInTheirOwnForm)
{
    WriteFile(X(), "active\n");
    // The contents are plain markers and not gzip data: older files must be renamed as they are,
    // not read or compressed again.
    WriteFile(Gz(0), "gz0");
    WriteFile(Gz(1), "gz1");
    WriteFile(X(2), "plain2");
    // "active\n" has 7 bytes, and the new record brings 4 more, so 11 > 7 rotates at once.
    auto logger = Make(7, 10);  // the existing 7 bytes are counted
    logger->info("new");
    EXPECT_EQ(ReadFile(Gz(1)), "gz0");
    EXPECT_EQ(ReadFile(Gz(2)), "gz1");
    EXPECT_EQ(ReadFile(X(3)), "plain2");
    EXPECT_FALSE(std::filesystem::exists(X(2)));
    EXPECT_EQ(Gunzip(Gz(0)), "active\n");
    EXPECT_EQ(ReadFile(X()), "new\n");
}

TEST_F(RotatingArchiveFileSinkTest, UncompressedFormWinsWhereBothExist)
{
    WriteFile(X(0), "plain0");
    WriteFile(Gz(0), "gz0");
    // With both forms at index 0, only trace.log.0 moves to index 1. The .gz stays where it is,
    // and the rotated empty file takes the freed plain name.
    auto logger = Make(0, 3, false);
    logger->info("a");
    EXPECT_EQ(ReadFile(X(1)), "plain0");
    EXPECT_EQ(ReadFile(Gz(0)), "gz0");
    EXPECT_FALSE(std::filesystem::exists(Gz(1)));
    EXPECT_EQ(ReadFile(X(0)), "");
}

TEST_F(RotatingArchiveFileSinkTest, OldestFileIsDropped)
{
    WriteFile(Gz(1), "gz1");
    WriteFile(Gz(2), "gz2-oldest");
    // With 2 kept files the highest index is 2, so the archive from index 1 replaces the one there
    // and nothing reaches index 3.
    auto logger = Make(0, 2);
    logger->info("a");
    EXPECT_EQ(ReadFile(Gz(2)), "gz1");
    EXPECT_FALSE(std::filesystem::exists(Gz(3)));
}

TEST_F(RotatingArchiveFileSinkTest, NoKeptFilesReplacesIndexZeroWithoutArchiving)
{
    // With 0 kept files index 0 is still used, but each rotation overwrites it and the callback is
    // not called.
    auto logger = Make(0, 0);
    logger->info("one");
    logger->info("two");
    EXPECT_EQ(ReadFile(X(0)), "one\n");
    EXPECT_FALSE(std::filesystem::exists(X(1)));
    EXPECT_FALSE(std::filesystem::exists(Gz(0)));
    EXPECT_TRUE(m_archived.empty());
}

TEST_F(RotatingArchiveFileSinkTest, WithoutCallbackRotatedFilesStayPlain)
{
    // Three records rotate three times, so the empty starting file has moved up to index 2 at the
    // end.
    auto logger = Make(0, 2, false);
    logger->info("one");
    logger->info("two");
    logger->info("three");
    EXPECT_EQ(ReadFile(X(0)), "two\n");
    EXPECT_EQ(ReadFile(X(1)), "one\n");
    EXPECT_EQ(ReadFile(X(2)), "");
    EXPECT_FALSE(IsGzip(X(0)));
}

TEST_F(RotatingArchiveFileSinkTest, RotateOnOpen)
{
    WriteFile(X(), "");
    {
        // An empty active file is not worth a rotation on opening, so no archive may appear.
        auto logger = Make(100, 3, true, true);
        EXPECT_TRUE(m_archived.empty());
        EXPECT_FALSE(std::filesystem::exists(Gz(0)));
    }
    WriteFile(X(), "old content\n");
    // The old content fills the limit of 12 exactly. It is rotated because of the open flag, not
    // because of its size.
    auto logger = Make(12, 3, true, true);
    EXPECT_EQ(Gunzip(Gz(0)), "old content\n");
    EXPECT_EQ(ReadFile(X()), "");
    logger->info("0123456789a");  // 12 bytes: counting started at 0, no rotation
    EXPECT_EQ(ReadFile(X()), "0123456789a\n");
    EXPECT_FALSE(std::filesystem::exists(Gz(1)));
}

TEST_F(RotatingArchiveFileSinkTest, RemovedActiveFileFailsOnceThenRecovers)
{
    auto logger = Make(5, 3);
    logger->info("abc");
    // The next record needs a rotation (4 + 6 > 5), which now has no file to rename.
    std::filesystem::remove(X());
    logger->info("defgh");  // the move of the active file fails twice
    // ASSERT ends the test here, because the next check reads m_errors[0].
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_THAT(m_errors[0], HasSubstr("rotating_archive_file_sink: failed renaming " + X() + " to " + X(0)));
    EXPECT_TRUE(std::filesystem::exists(X()));
    // The active file is created again but stays empty: the record that met the failure is lost.
    EXPECT_EQ(ReadFile(X()), "");
    logger->info("ijk");
    // "ijk" fitted with 4 bytes; this record would make 8 > 5, so a normal rotation must work
    // again.
    logger->info("lmn");
    EXPECT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(ReadFile(X()), "lmn\n");
    EXPECT_EQ(Gunzip(Gz(0)), "ijk\n");
}

TEST_F(RotatingArchiveFileSinkTest, FailedCompressionLeavesThePlainFile)
{
    std::filesystem::create_directories(Gz(0));  // the archive cannot be created
    WriteFile(X(0), "rotated");
    Brix::Common::TraceLog::CompressRotatedFile(X(0));
    // The rotated log is the only copy of its records, so it must outlive a failed compression
    // unchanged.
    EXPECT_EQ(ReadFile(X(0)), "rotated");
    EXPECT_TRUE(std::filesystem::is_directory(Gz(0)));
}

TEST(RotatedNameTest, IndexIsAppended)
{
    EXPECT_EQ(Sink::rotated_name("/var/log/trace.log", 0), "/var/log/trace.log.0");
    EXPECT_EQ(Sink::rotated_name("/var/log/trace.log", 100), "/var/log/trace.log.100");
}

}  // namespace
