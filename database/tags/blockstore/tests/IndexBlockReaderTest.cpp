/*
 * Builds index blocks byte by byte in memory and checks what ReadIndexBlock hands to its callback.
 * A record is a four-byte little-endian length, the serialized header and then dataNumbers words
 * of eight bytes; MakeHeader fills in matching sizes, and WriteIndexRecord lays the parts down and
 * returns the offset for the next record. ReadAll gathers the delivered records, if asked into a
 * caller's vector, so that those read before an exception can still be checked. The damage cases
 * overwrite the second record and expect an error instead of a read beyond the end.
 */
#include "database/tags/blockstore/IndexBlockReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/tags/blockstore/tests/BlockBytes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using ::testing::HasSubstr;
using Testing::NewBlockMemory;
using ::testing::ThrowsMessage;
using Testing::WriteRecord;
using Header = Brix::Common::DataDefinition::Tags::BlockHeader;

Header MakeHeader(const std::string& object, std::uint64_t words)
{
    Header header;
    header.set_num_slots(0);
    header.set_startoncolumnid(0);
    // The last column is inclusive: two words cover columns 0 to 127. For 1ULL << 60 words the
    // unsigned product wraps to 0, and the result is the largest 64-bit value.
    header.set_stoponcolumnid(64 * words - 1);
    header.set_object(object);
    header.set_datasize(8 * words);
    header.set_datanumbers(words);
    return header;
}

/// Writes one index record (header and words) at offset; returns the end.
std::size_t WriteIndexRecord(std::uint8_t* memory, std::size_t offset, const Header& header,
                             const std::vector<std::uint64_t>& words)
{
    std::size_t end = WriteRecord(memory, offset, header);
    for (const std::uint64_t word : words)
    {
        WriteUint64Le(memory + end, word);
        end += 8;
    }
    return end;
}

std::vector<IndexBlockRecord> ReadAll(std::int32_t blockId, const BlockMemory& memory, std::size_t size,
                                      std::vector<IndexBlockRecord>* partial = nullptr)
{
    std::vector<IndexBlockRecord> local;
    // The reference picks the caller's vector if there is one. When ReadIndexBlock throws, the
    // return value is lost, but the records already pushed stay in that vector.
    std::vector<IndexBlockRecord>& records = partial ? *partial : local;
    ReadIndexBlock(blockId, memory.get(), size,
                   [&](IndexBlockRecord&& record) { records.push_back(std::move(record)); });
    return records;
}

TEST(IndexBlockReaderTest, RecordsComeBackWithTheirWords)
{
    const BlockMemory memory = NewBlockMemory();
    // An entry over 65 columns is stored in two words.
    std::size_t end = WriteIndexRecord(memory.get(), 0, MakeHeader("wide", 2), {0x8000000000000001ULL, 0x1});
    WriteIndexRecord(memory.get(), end, MakeHeader("narrow", 1), {0x6});
    const auto records = ReadAll(5, memory, kBlockSize);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].header.object(), "wide");
    EXPECT_EQ(records[0].fragment->sizeInBits(), 128U);
    // Bit n of word w is column 64 * w + n: the first word has bits 0 and 63 set, the second has
    // bit 0, hence column 64.
    EXPECT_EQ(records[0].fragment->toArray(), (std::vector<std::size_t>{0, 63, 64}));
    EXPECT_EQ(records[1].header.object(), "narrow");
    EXPECT_EQ(records[1].fragment->toArray(), (std::vector<std::size_t>{1, 2}));
}

TEST(IndexBlockReaderTest, RecordEndingAtTheBlockEndIsTheLast)
{
    const Header header = MakeHeader("full", 2);
    // Length prefix, header and two words fill the memory to its last byte, so the reader must
    // stop on the size alone.
    const std::size_t size = 4 + header.ByteSizeLong() + 16;
    const BlockMemory memory = NewBlockMemory(size);
    WriteIndexRecord(memory.get(), 0, header, {0, 1ULL << 63});
    const auto records = ReadAll(5, memory, size);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].fragment->toArray(), std::vector<std::size_t>{127});
}

// Sizes read from a damaged block never lead outside it: the read ends with
// an error naming the block, after the records before the damage.
TEST(IndexBlockReaderTest, DamagedRecordsNameTheBlock)
{
    const struct
    {
        const char* name;
        std::function<void(std::uint8_t*, std::size_t)> damage;
        std::string text;
    } cases[] = {
        {"header size past the block",
         [](std::uint8_t* m, std::size_t at) { WriteUint32Le(m + at, 0xFFFFFFF0); },
         "Index block blockid=31 is damaged: record 2 at offset"},
        {"header does not parse",
         [](std::uint8_t* m, std::size_t at)
         {
             // Three bytes of 0xFF are a varint whose continuation bits promise a further byte, so
             // the header cannot be parsed although its length fits in the block.
             WriteUint32Le(m + at, 3);
             std::fill_n(m + at + 4, 3, 0xFF);
         },
         "Index block blockid=31 is damaged: the header of record 2"},
        {"words past the block",
         [](std::uint8_t* m, std::size_t at) { WriteRecord(m, at, MakeHeader("long", 1ULL << 60)); },
         "dataNumbers=1152921504606846976 runs past"},
        {"words past the block behind a small data size",
         [](std::uint8_t* m, std::size_t at)
         {
             // 2^20 words need 8 MiB, twice the block, while dataSize claims 8 bytes; a check of
             // dataSize alone would let the words run out.
             Header header = MakeHeader("lying", 1ULL << 20);
             header.set_datasize(8);
             WriteRecord(m, at, header);
         },
         "dataSize=8, dataNumbers=1048576 runs past"},
        {"data size past the block",
         [](std::uint8_t* m, std::size_t at)
         {
             // One word fits here, but a data size of a whole block, counted from behind the first
             // record, ends past the block.
             Header header = MakeHeader("skip", 1);
             header.set_datasize(kBlockSize);
             WriteRecord(m, at, header);
         },
         "dataSize=4194304, dataNumbers=1 runs past"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BlockMemory memory = NewBlockMemory();
        const std::size_t end = WriteIndexRecord(memory.get(), 0, MakeHeader("good", 1), {0x1});
        c.damage(memory.get(), end);
        std::vector<IndexBlockRecord> records;
        EXPECT_THAT([&] { ReadAll(31, memory, kBlockSize, &records); },
                    ThrowsMessage<std::runtime_error>(HasSubstr(c.text)));
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records[0].header.object(), "good");
    }
}

TEST(IndexBlockReaderTest, EmptyBlockHasNoRecords)
{
    EXPECT_TRUE(ReadAll(1, NewBlockMemory(), kBlockSize).empty());
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
