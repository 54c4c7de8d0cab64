/*
 * Covers the growable byte buffer: how it allocates, how text and records are appended, and how
 * its block is handed over or lost. Appending reports the offset at which the new data starts, or
 * kFailed, so the tests check positions as well as contents. Allocation goes through a virtual
 * Realloc, which one test overrides to make growth fail on demand.
 */
#include "pki/crypto/Buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace Brix::Pki
{
namespace
{

// A buffer without a block has a null data pointer, which must not reach the string constructor.
std::string Content(const CBuffer& buffer)
{
    return buffer.Data() ? std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length()) : "";
}

// A buffer whose allocations fail once the switch is set.
class CFailingBuffer : public CBuffer
{
public:
    // Starts off so that a first block can be allocated normally before failure is switched on.
    bool fail = false;
    void* Realloc(void* block, size_t size) noexcept override
    {
        return fail ? nullptr : CBuffer::Realloc(block, size);
    }
};

TEST(BufferTest, GrowthIsByHalfInPageSteps)
{
    // Growing by half from 4096 gives 6144, rounded up to two pages, 8192. The later append needs
    // 4097 + 20000 = 24097 bytes, more than half again, so the capacity becomes six pages, 24576.
    CBuffer buffer;
    EXPECT_EQ(buffer.Append("x", 0), 0u);
    EXPECT_EQ(buffer.Capacity(), 0u);
    EXPECT_EQ(buffer.Append("x", 1), 0u);
    EXPECT_EQ(buffer.Capacity(), 4096u);
    EXPECT_EQ(buffer.Length(), 1u);
    std::string page(4095, 'p');
    EXPECT_EQ(buffer.Append(page.data(), page.size()), 1u);
    EXPECT_EQ(buffer.Capacity(), 4096u);
    EXPECT_EQ(buffer.Append("y", 1), 4096u);
    EXPECT_EQ(buffer.Capacity(), 8192u);
    std::string big(20000, 'b');
    buffer.Append(big.data(), big.size());
    EXPECT_EQ(buffer.Capacity(), 24576u);
}

TEST(BufferTest, TextsConcatenateWithOneTerminator)
{
    CBuffer strings;
    strings.AppendString("ab");
    strings.AppendString("cd");
    // The second string overwrites the first one's terminator: 2 + 2 characters and one
    // terminator. The comparison of 5 bytes covers that zero.
    EXPECT_EQ(strings.Length(), 5u);
    EXPECT_EQ(std::memcmp(strings.Data(), "abcd", 5), 0);

    CBuffer texts;
    EXPECT_EQ(texts.AppendText("Origin", 6), 0u);
    EXPECT_EQ(texts.Length(), 7u);
    EXPECT_EQ(texts.AppendText(":", 1), 6u);
    EXPECT_EQ(texts.Length(), 8u);
    EXPECT_EQ(std::memcmp(texts.Data(), "Origin:", 8), 0);
    // A length of 2 already includes the literal's own terminator, so no further one is added: 7 +
    // 1 + 1 = 9.
    EXPECT_EQ(texts.AppendText("v", 2), 7u);
    EXPECT_EQ(texts.Length(), 9u);
}

TEST(BufferTest, EraseCommitAndRecords)
{
    CBuffer buffer;
    buffer.Append("abcd", 4);
    EXPECT_FALSE(buffer.Erase(2, 3));
    EXPECT_EQ(Content(buffer), "abcd");
    EXPECT_TRUE(buffer.Erase(1, 2));
    EXPECT_EQ(Content(buffer), "ad");
    // Two bytes are already in use, so committing a full capacity more would run past the block.
    EXPECT_FALSE(buffer.Commit(buffer.Capacity()));
    EXPECT_EQ(buffer.Length(), 2u);
    // The write pointer only makes room; the bytes count once Commit adds them to the length.
    uint8_t* at = buffer.GetWritePointer(3);
    ASSERT_NE(at, nullptr);
    std::memcpy(at, "xyz", 3);
    EXPECT_TRUE(buffer.Commit(3));
    EXPECT_EQ(Content(buffer), "adxyz");

    CBuffer records;
    ASSERT_TRUE(records.AppendRecordUInt32(7, 5));
    // A record is a type, a payload size and the payload, with the numbers as 32-bit
    // little-endian. The wide string below has an 8-byte header and three 16-bit units, terminator
    // included.
    const uint8_t expected[12] = {7, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    ASSERT_EQ(records.Length(), 12u);
    EXPECT_EQ(std::memcmp(records.Data(), expected, 12), 0);
    ASSERT_TRUE(records.AppendRecordWideString(2, u"ab"));
    EXPECT_EQ(records.Length(), 12u + 8u + 6u);
}

TEST(BufferTest, DetachCompactsAndEmpties)
{
    CBuffer buffer;
    buffer.Append("0123456789", 10);
    uint64_t length = 0;
    // The caller owns the detached block and releases it with free; the buffer starts again from
    // nothing.
    uint8_t* block = buffer.Detach(&length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
    std::free(block);
    EXPECT_EQ(buffer.Capacity(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Append("a", 1), 0u);
    EXPECT_EQ(buffer.Capacity(), 4096u);

    CBuffer empty;
    EXPECT_EQ(empty.Detach(&length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(BufferTest, FailedGrowthLeavesTheBufferAsItWas)
{
    CFailingBuffer buffer;
    buffer.Append("abc", 3);
    buffer.fail = true;
    std::string big(5000, 'b');
    EXPECT_EQ(buffer.Append(big.data(), big.size()), CBuffer::kFailed);
    EXPECT_EQ(Content(buffer), "abc");
    EXPECT_EQ(buffer.Capacity(), 4096u);
    EXPECT_EQ(buffer.Reserve(~uint64_t{0}), nullptr);
    // A block that cannot shrink is released: the buffer ends empty.
    EXPECT_FALSE(buffer.Compact());
    EXPECT_EQ(buffer.Capacity(), 0u);
    EXPECT_EQ(buffer.Length(), 0u);
}

TEST(BufferTest, MoveFromTakesTheBlock)
{
    CBuffer source, target;
    source.Append("moved", 5);
    target.Append("old", 3);
    target.MoveFrom(source);
    EXPECT_EQ(Content(target), "moved");
    EXPECT_EQ(source.Capacity(), 0u);
    // Moving a buffer onto itself must not free the block it is about to keep.
    target.MoveFrom(target);
    EXPECT_EQ(Content(target), "moved");
}

}  // namespace
}  // namespace Brix::Pki
