/*
 * Tests data handed out in parts, from memory and from a file. Read() turns each part into a
 * string, and with a nonzero limit an empty part marks the end, after which IsFinished holds. The
 * files live in a temporary directory that is made before each test and removed after it.
 */
#include "infrastructure/utilities/DownloadableData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Brix::Common::Library::DownloadableData;
using testing::ThrowsMessage;

namespace
{

std::string Read(IDownloadableData& data, uint64_t limit)
{
    // Starts with two stray bytes to show that ReadPart replaces the content of the vector instead
    // of appending to it.
    std::vector<uint8_t> part{9, 9};
    data.ReadPart(part, limit);
    return std::string(part.begin(), part.end());
}

class DownloadableDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test runs at the same time out of each other's files.
        m_dir = std::filesystem::temp_directory_path() / ("brix-download-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& content)
    {
        const auto path = (m_dir / name).string();
        // The temporary stream closes at the end of the statement, so the content is on file
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(DownloadableDataTest, MemoryPartsInOrder)
{
    CMemoryData data("0123456789");
    EXPECT_EQ(data.GetTotalSize(), 10u);
    // Already 10 before the first read: for memory data this counts the bytes supplied, not those
    // handed out.
    EXPECT_EQ(data.GetProcessedSize(), 10u);
    EXPECT_EQ(Read(data, 0), "");
    EXPECT_FALSE(data.IsFinished());
    EXPECT_EQ(Read(data, 4), "0123");
    EXPECT_EQ(Read(data, 4), "4567");
    // A short last part does not finish the data; only the empty read after it does.
    EXPECT_EQ(Read(data, 4), "89");
    EXPECT_FALSE(data.IsFinished());
    EXPECT_EQ(Read(data, 4), "");
    EXPECT_TRUE(data.IsFinished());

    // New data restarts the reading, even after the end was reached.
    data.SetData("abc");
    EXPECT_EQ(Read(data, 100), "abc");
    EXPECT_EQ(data.GetTotalSize(), 3u);

    CMemoryData empty;
    // Without data the total is 1, so processed over total gives 0 and no division by zero.
    EXPECT_EQ(empty.GetTotalSize(), 1u);
    EXPECT_EQ(empty.GetProcessedSize(), 0u);
    EXPECT_NO_THROW(empty.ThrowIfError());
    EXPECT_EQ(Read(empty, 10), "");
    EXPECT_TRUE(empty.IsFinished());
}

TEST_F(DownloadableDataTest, ErrorsJoinInOrder)
{
    CMemoryData data;
    data.AddError(std::runtime_error("A"));
    data.AddError(std::invalid_argument("B"));
    EXPECT_THAT([&] { data.ThrowIfError(); }, ThrowsMessage<std::runtime_error>("A, B"));
}

TEST_F(DownloadableDataTest, FilePartsAndRemoval)
{
    // The explicit length keeps the zero byte, which would otherwise cut the text to "ab".
    const std::string path = Write("package.bin", std::string("ab\0cdefghij", 11));
    {
        // The inner scope ends the object's life: with true its destructor removes the file,
        // although it was never opened.
        CFileData data(path, true);
        EXPECT_EQ(Read(data, 4), "");
        EXPECT_TRUE(data.IsFinished()) << "a file read before Open ends at once";
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    const std::string kept = Write("kept.bin", "0123456789");
    {
        CFileData data(kept, false);
        data.Open();
        EXPECT_TRUE(data.IsOpened());
        EXPECT_EQ(Read(data, 4), "0123");
        EXPECT_EQ(Read(data, 40), "456789");
        EXPECT_EQ(Read(data, 4), "");
        EXPECT_TRUE(data.IsFinished());
    }
    EXPECT_TRUE(std::filesystem::exists(kept));

    CFileData missing((m_dir / "missing").string(), false);
    EXPECT_THROW(missing.Open(), std::filesystem::filesystem_error);
    EXPECT_FALSE(missing.IsOpened());
    CFileData directory(m_dir.string(), false);
    EXPECT_THROW(directory.Open(), std::filesystem::filesystem_error);
}

}  // namespace
