/*
 * Tests the compressed blob functions from three sides: texts survive compression and
 * decompression, a reused output buffer neither keeps old bytes nor grows too far, and damaged
 * blobs fail with one common message. The damaged cases are built by pairing compressed bytes with
 * a freely chosen size.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "DataDefinition/Common/compressed_blob_protobuf.pb.h"
#include "database/logs/CompressedBlob.h"

namespace Brix::Common::Logs
{
namespace
{

using ::testing::ThrowsMessage;

// Sets the claimed size independently of the bytes, which CompressBlob offers no way to do.
std::string Blob(std::uint32_t size, const std::string& bytes)
{
    DataDefinition::Common::CompressedBlob blob;
    blob.set_uncompressedsize(size);
    blob.set_compressedblob(bytes);
    return blob.SerializeAsString();
}

TEST(CompressedBlobTest, RoundTrips)
{
    std::string longText;
    for (int i = 0; i < 10000; ++i)
        longText += std::to_string(i);
    // The last text has 38890 digits, so the round trip also covers input far larger than the
    // one-character case.
    for (const std::string& text : {std::string(), std::string("a"), longText})
    {
        const std::string blob = CompressBlob(text);
        EXPECT_TRUE(IsCompressedBlob(blob));
        EXPECT_EQ(DecompressBlob(blob), text);
    }
    EXPECT_FALSE(IsCompressedBlob(""));
    EXPECT_FALSE(IsCompressedBlob("plain text"));
}

TEST(CompressedBlobTest, AReusedBufferHoldsEachTextWholeAndGrowsOnlyToTheLargest)
{
    std::string buffer;
    std::size_t largest = 0;
    // Larger, smaller, empty and larger again than the buffer's bytes.
    for (const std::size_t size : {40000u, 100u, 0u, 40010u, 65536u})
    {
        SCOPED_TRACE(size);
        largest = std::max(largest, size);
        std::string text;
        for (std::size_t i = 0; text.size() < size; ++i)
            text += std::to_string(i % 997) + ",";
        // Whole number groups overshoot the wanted size, so the text is cut to exactly that many
        // bytes.
        text.resize(size);
        DecompressBlobInto(CompressBlob(text), buffer);
        EXPECT_EQ(buffer, text);
        // Growing in place would double the capacity of a buffer that was
        // nearly large enough.
        EXPECT_LT(buffer.capacity(), largest * 3 / 2);
    }
}

TEST(CompressedBlobTest, CorruptBlobsFail)
{
    const std::string text(1000, 'x');
    DataDefinition::Common::CompressedBlob good;
    // Taking the bytes from a good blob lets the size cases differ from valid input in the claimed
    // size alone; 1000 would be right.
    ASSERT_TRUE(good.ParseFromString(CompressBlob(text)));
    const std::string compressed = good.compressedblob();
    const std::string cases[] = {
        "\xff\xff\xff",                                           // not a CompressedBlob
        Blob(0xFFFFFFFF, compressed),                             // more than zlib can make of it
        Blob(999, compressed),                                    // shorter than the data
        Blob(1001, compressed),                                   // longer than the data
        Blob(1000, compressed.substr(0, compressed.size() / 2)),  // cut short
        Blob(1000, "not zlib data"),
        Blob(0, ""),
    };
    for (const auto& blob : cases)
        EXPECT_THAT(
            [&] { DecompressBlob(blob); },
            ThrowsMessage<std::runtime_error>("Z_DATA_ERROR - The input data was corrupted or incomplete."));
}

}  // namespace
}  // namespace Brix::Common::Logs
