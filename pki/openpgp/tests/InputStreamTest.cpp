/*
 * Tests the memory, file and binary streams and SkipBytes against literal result codes, so a
 * renumbered constant shows up here. Most cases use a five-byte array; the last one needs two
 * files under data/, relative to the working directory. Output variables often start with a value
 * that cannot be the right answer, which proves that the call wrote them.
 */
#include "infrastructure/platform/Files.h"
#include "pki/openpgp/BinaryInputStream.h"
#include "pki/openpgp/MemoryInputStream.h"
#include "pki/openpgp/ZubarinInputStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Brix::Pki
{
namespace
{

const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};

TEST(InputStreamTest, BinaryReadsConvertFromBigEndian)
{
    MemoryInputStream memory;
    ASSERT_EQ(memory.Attach(kBytes, sizeof kBytes, false), 0);
    BinaryInputStream binary(&memory);
    uint32_t value = 0;
    ASSERT_EQ(binary.ReadU32BE(&value), 0);
    EXPECT_EQ(value, 0x01020304u);
    uint16_t shortValue = 0;
    // Four of the five bytes are used up, so a two-byte read cannot be satisfied.
    EXPECT_EQ(binary.ReadU16BE(&shortValue), 15);

    ASSERT_EQ(binary.Seek(0, 0), 0);
    ASSERT_EQ(binary.ReadU32(&value), 0);
    uint32_t stored;
    std::memcpy(&stored, kBytes, 4);
    // ReadU32 keeps the machine's byte order. Comparing with a memcpy of the same bytes holds on
    // little- and big-endian machines alike.
    EXPECT_EQ(value, stored);
    bool flag = false;
    ASSERT_EQ(binary.ReadBool(&flag), 0);
    // The fifth byte is 0x05, so any nonzero value has to read as true, not just 1.
    EXPECT_TRUE(flag);
    uint8_t byte = 0;
    EXPECT_EQ(binary.ReadU8(&byte), 15);

    BinaryInputStream detached;
    uint64_t read = 1;
    EXPECT_EQ(detached.Read(&byte, 1, &read), 12);
    // read started at 1, so the 0 shows that it is written even when no inner stream is attached.
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(detached.Tell(&read), 12);
}

TEST(InputStreamTest, MemorySeekStaysInsideTheData)
{
    MemoryInputStream memory;
    uint64_t position = 0;
    EXPECT_EQ(memory.Seek(0, 0), 2);
    // A refused Attach must leave the stream free, as the next line attaches real data.
    EXPECT_EQ(memory.Attach(nullptr, 4, false), 13);
    ASSERT_EQ(memory.Attach(kBytes, sizeof kBytes, false), 0);
    struct Case
    {
        int64_t Offset;
        int Origin;
        int32_t Result;
        uint64_t Position;
    };
    // The rows run in order on one stream, and each starts where the last one left it: {2, 1}
    // reaches 4 because {2, 0} stopped at 2. Refused seeks must not move the position, so {1, 2}
    // and {-1, 0} both stay at 5. Origin 3 does not exist.
    const Case cases[] = {
        {0, 2, 0, 5}, {1, 2, 13, 5}, {-1, 0, 13, 5}, {2, 0, 0, 2}, {2, 1, 0, 4}, {-5, 2, 0, 0}, {0, 3, 13, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(memory.Seek(c.Offset, c.Origin), c.Result) << c.Offset << "/" << c.Origin;
        ASSERT_EQ(memory.Tell(&position), 0);
        EXPECT_EQ(position, c.Position) << c.Offset << "/" << c.Origin;
    }
    ASSERT_EQ(memory.Seek(0, 2), 0);
    uint8_t buffer[2];
    uint64_t read = 9;
    // Reading at the end is a success with 0 bytes, not an error.
    EXPECT_EQ(memory.Read(buffer, 2, &read), 0);
    EXPECT_EQ(read, 0u);
}

TEST(InputStreamTest, SkipBytesSeeksAndRefusesToPassTheEnd)
{
    MemoryInputStream memory;
    ASSERT_EQ(memory.Attach(kBytes, sizeof kBytes, false), 0);
    EXPECT_EQ(SkipBytes(&memory, 3), 0);
    uint64_t position = 0;
    ASSERT_EQ(memory.Tell(&position), 0);
    EXPECT_EQ(position, 3u);
    // Only two bytes are left after the first skip, so three are refused. Skipping nothing
    // succeeds, while a null stream is refused.
    EXPECT_EQ(SkipBytes(&memory, 3), 13);
    EXPECT_EQ(SkipBytes(&memory, 0), 0);
    EXPECT_EQ(SkipBytes(nullptr, 1), 13);
}

/// A stream that can neither seek nor hand out its bytes: SkipBytes must read.
class ReadOnlyStream : public IInputStream
{
public:
    // Keeps a reference only, so the inner stream must outlive this one.
    explicit ReadOnlyStream(MemoryInputStream& inner) : m_inner(inner) {}
    int32_t Close() override { return 0; }
    int32_t GetRemaining(uint64_t* count) override { return m_inner.GetRemaining(count); }
    int32_t Read(void* buffer, uint64_t length, uint64_t* read) override
    {
        return m_inner.Read(buffer, length, read);
    }
    // 6 is the "not supported" code, the same one the file stream gives for ReadDirect. With Seek
    // answering likewise, Read is the one way left to advance.
    int32_t ReadDirect(DirectReadCallback, void*, uint64_t, uint64_t*) override { return 6; }
    int32_t Seek(int64_t, int) override { return 6; }
    int32_t Tell(uint64_t* position) override { return m_inner.Tell(position); }

private:
    MemoryInputStream& m_inner;
};

TEST(InputStreamTest, SkipBytesReadsWhenTheStreamCannotSeek)
{
    // 9000 of 10000 bytes are skipped, which leaves 1000. Asking for 1001 then fails with 9, not
    // with the 13 of the seekable stream, because the shortage only shows while reading.
    std::vector<uint8_t> data(10000, 0x5A);
    MemoryInputStream memory;
    ASSERT_EQ(memory.Attach(data.data(), data.size(), false), 0);
    ReadOnlyStream stream(memory);
    EXPECT_EQ(SkipBytes(&stream, 9000), 0);
    uint64_t remaining = 0;
    ASSERT_EQ(stream.GetRemaining(&remaining), 0);
    EXPECT_EQ(remaining, 1000u);
    EXPECT_EQ(SkipBytes(&stream, 1001), 9);
}

TEST(InputStreamTest, BinaryReadDirectReportsOffsetsAcrossInnerCalls)
{
    MemoryInputStream memory;
    ASSERT_EQ(memory.Attach(kBytes, sizeof kBytes, false), 0);
    BinaryInputStream binary(&memory);
    struct Seen
    {
        // 99 cannot be a valid offset here, so the 0 expected below proves that the callback ran.
        uint64_t Offset = 99;
        uint64_t Length = 0;
    } seen;
    // The lambda captures nothing and gets its record through the context pointer. It consumes
    // bytes only if the first is 0x01, so a consumed count of 3 also shows that the source pointer
    // was at the start of the data.
    auto callback = [](IInputStream*, void* context, const uint8_t* source, uint64_t offset, uint64_t length,
                       uint64_t* consumed) -> int32_t
    {
        auto* record = static_cast<Seen*>(context);
        record->Offset = offset;
        record->Length = length;
        *consumed = source[0] == 0x01 ? length : 0;
        return 0;
    };
    uint64_t consumed = 0;
    EXPECT_EQ(binary.ReadDirect(callback, &seen, 3, &consumed), 0);
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(seen.Offset, 0u);
    EXPECT_EQ(seen.Length, 3u);
}

// Seek, Tell and GetRemaining report the missing file with 2, whereas Read succeeds with 0 bytes.
// ReadDirect gives 6 whether or not a file is attached.
TEST(InputStreamTest, FileStreamWithoutAFile)
{
    ZubarinInputStream stream;
    EXPECT_EQ(stream.Seek(0, 0), 2);
    uint64_t value = 7;
    EXPECT_EQ(stream.Tell(&value), 2);
    EXPECT_EQ(stream.GetRemaining(&value), 2);
    uint8_t buffer[4];
    value = 7;
    EXPECT_EQ(stream.Read(buffer, sizeof buffer, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(stream.ReadDirect(nullptr, nullptr, 1, &value), 6);
    EXPECT_EQ(stream.Attach(nullptr), 13);
}

TEST(InputStreamTest, FileStreamReadsTheFileAndKeepsTheFirstAttachedFile)
{
    PlatformFile* first =
        PlatformFileOpen("data/content.txt", nullptr, PLATFORM_FILE_READ, PLATFORM_FILE_OPEN_EXISTING);
    PlatformFile* second =
        PlatformFileOpen("data/root.pub", nullptr, PLATFORM_FILE_READ, PLATFORM_FILE_OPEN_EXISTING);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    {
        ZubarinInputStream stream;
        ASSERT_EQ(stream.Attach(first), 0);
        // The refused second file must not replace the first; the 58 bytes counted below belong to
        // the first.
        EXPECT_EQ(stream.Attach(second), 11);
        uint64_t remaining = 0;
        ASSERT_EQ(stream.GetRemaining(&remaining), 0);
        EXPECT_EQ(remaining, 58u);
        BinaryInputStream binary(&stream);
        EXPECT_EQ(SkipBytes(&binary, 7), 0);
        // One byte more than is read and zeroed, so the six characters end in a terminator for the
        // string comparison.
        char word[7] = {};
        uint64_t read = 0;
        ASSERT_EQ(binary.Read(word, 6, &read), 0);
        EXPECT_STREQ(word, "conten");
        ASSERT_EQ(stream.GetRemaining(&remaining), 0);
        // 58 - 7 - 6 = 45. The count is taken from the file stream beneath the binary one, so it
        // also shows that the binary stream reads no further ahead than asked.
        EXPECT_EQ(remaining, 45u);
        EXPECT_EQ(stream.Close(), 0);
        EXPECT_EQ(stream.Seek(0, 0), 2);
    }
    // Close on the stream left the file open, so the test closes both handles itself, once the
    // streams using them are gone.
    PlatformFileClose(first);
    PlatformFileClose(second);
}

}  // namespace
}  // namespace Brix::Pki
