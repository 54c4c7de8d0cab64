/*
 * Runs DictionaryStorageBlock over raw memory, both creating a block (fourth argument true) and
 * opening existing bytes (false). The tests read and write the header directly: the layout size at
 * offset 0, the data size at offset 4, both little-endian, with content from offset 8. Inserted
 * entries must keep the data size current and come back unchanged from a copy of the memory. Sizes
 * that do not fit the allocated size must make the constructor throw with a message that gives the
 * numbers.
 */
#include "database/tags/blockstore/StorageBlock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/tags/blockstore/DictionarySubStorageBlockPB.h"
#include "database/tags/blockstore/tests/BlockBytes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using ::testing::HasSubstr;
using Testing::MakeEntry;
using Testing::NewBlockMemory;
using ::testing::ThrowsMessage;
using Entry = Brix::Common::DataDefinition::Tags::DictionaryEntry;

constexpr std::int32_t kKind = 1;

// Works only for a block whose typed sub-block is a CDictionarySubStorageBlockPB, because the cast
// gives null for another type.
std::int32_t CapacityOf(const DictionaryStorageBlock& block)
{
    return std::dynamic_pointer_cast<CDictionarySubStorageBlockPB>(block.GetTypedSubBlock())->Capacity();
}

TEST(StorageBlockTest, NewBlockHasEmptyHeaderAndFullCapacity)
{
    const BlockMemory memory = NewBlockMemory();
    // Offset 3 is the top byte of the layout size, so a leftover 0xAA would read as a size of
    // 0xAA000000.
    memory[3] = 0xAA;  // the header is written, not assumed
    const DictionaryStorageBlock block(kKind, memory, kBlockSize, true);
    for (std::size_t k = 0; k < 8; ++k)
    {
        EXPECT_EQ(memory[k], 0) << "offset " << k;
    }
    // The block size 4194304 less the 8 header bytes.
    EXPECT_EQ(CapacityOf(block), 4194296);
    // The constructor call above passes no id, and the block then reports 0.
    EXPECT_EQ(block.GetBlockId(), 0);
    EXPECT_EQ(block.GetMemory(), memory);
}

TEST(StorageBlockTest, InsertKeepsTheDataSizeFieldAndReadsBack)
{
    const BlockMemory memory = NewBlockMemory();
    DictionaryStorageBlock block(kKind, memory, kBlockSize, true);
    std::vector<Entry> written;
    std::uint32_t expectedSize = 0;
    for (std::int32_t column = 0; column < 3; ++column)
    {
        // The second entry gets two different numbers, 1 and 7, so swapping them on the way would
        // show in the serialized bytes.
        Entry entry = MakeEntry("object-" + std::to_string(column), column, column == 1 ? 7 : column);
        ASSERT_TRUE(block.Insert(entry));
        // Each record takes four bytes more than its serialized entry: an entry of 20 bytes adds
        // 24.
        expectedSize += 4 + static_cast<std::uint32_t>(entry.ByteSizeLong());
        EXPECT_EQ(ReadUint32Le(memory.get() + 4), expectedSize);
        // Copied after Insert, so the list holds the entry as Insert left it.
        written.push_back(entry);
    }
    EXPECT_EQ(block.GetDataSize(), static_cast<std::int32_t>(expectedSize));

    // What the database gives back is a copy of the memory.
    const auto stored = Testing::CopyBlockMemory(memory);
    DictionaryStorageBlock opened(kKind, stored, kBlockSize, false);
    std::vector<Entry> read;
    opened.GetTypedSubBlock()->GetBulkValues(read);
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t k = 0; k < read.size(); ++k)
    {
        // Protobuf messages have no equality operator, so their serialized bytes are compared.
        EXPECT_EQ(read[k].SerializeAsString(), written[k].SerializeAsString()) << "entry " << k;
    }
    EXPECT_EQ(opened.GetDataSize(), static_cast<std::int32_t>(expectedSize));
}

TEST(StorageBlockTest, FullBlockRefusesAndTheHeaderStaysRight)
{
    // A small block: header 8 bytes, room for one record of this entry.
    const Entry sample = MakeEntry("x", 0, 0);
    const auto recordSize = static_cast<std::int32_t>(sample.ByteSizeLong() + 4);
    // With an entry of 10 bytes the record takes 14 and the block 22; a second record would need
    // 28 bytes of data where 14 exist.
    const BlockMemory memory = NewBlockMemory(static_cast<std::size_t>(8 + recordSize));
    DictionaryStorageBlock block(kKind, memory, 8 + recordSize, true);
    Entry first = sample;
    Entry second = sample;
    EXPECT_TRUE(block.Insert(first));
    EXPECT_FALSE(block.Insert(second));
    // The refused insert must leave the size at one record, or a later open would count bytes that
    // were not written.
    EXPECT_EQ(ReadUint32Le(memory.get() + 4), static_cast<std::uint32_t>(recordSize));
}

TEST(StorageBlockTest, OpenedEmptyBlockReadsNoRecords)
{
    DictionaryStorageBlock block(kKind, NewBlockMemory(), kBlockSize, false);
    std::vector<Entry> read;
    block.GetTypedSubBlock()->GetBulkValues(read);
    EXPECT_TRUE(read.empty());
    // GetBulkValues makes room for at least 1000 entries even when it finds none.
    EXPECT_GE(read.capacity(), 1000U);
}

TEST(StorageBlockTest, LayoutThatDoesNotParseNamesSizes)
{
    const BlockMemory memory = NewBlockMemory();
    WriteUint32Le(memory.get(), 4);
    // In protobuf's wire format 0xFF announces a further byte, so four of them are a number that
    // never ends.
    std::fill_n(memory.get() + 8, 4, 0xFF);
    EXPECT_THAT([&] { DictionaryStorageBlock(kKind, memory, kBlockSize, false); },
                ThrowsMessage<std::runtime_error>(
                    "StorageBlockBase::StorageBlockBase(): cannot parse layout from memory with "
                    "allocated-memory-size=4194304, layout-size=4."));
}

// Sizes read from a damaged block never lead outside its memory: they end
// the open with an error that names the block.
TEST(StorageBlockTest, DamagedHeaderSizesNameTheBlock)
{
    // The limits are missed by one where possible: 4194297 against 4194296, and 93 against 100 - 8
    // = 92. All ones must be treated as unsigned, since as a signed number it would be -1 and pass
    // an upper bound.
    const struct
    {
        const char* name;
        std::uint32_t layoutSize;
        std::uint32_t dataSize;
        std::int32_t allocatedSize;
        std::string text;
    } cases[] = {
        {"layout past the block", 4194297, 0, kBlockSize, "layout-size=4194297 of blockid=42 runs past"},
        {"layout of all ones", 0xFFFFFFFF, 0, kBlockSize, "layout-size=4294967295 of blockid=42 runs past"},
        {"data past the capacity", 0, 4194297, kBlockSize, "data-size=4194297 of blockid=42 runs past"},
        {"data past a small block", 0, 93, 100, "data-size=93 of blockid=42 runs past the data capacity=92"},
        {"no room for the header", 0, 0, 4, "blockid=42 has no memory of the header size"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The memory has its default size in each row, so the header writes fit even where
        // allocatedSize claims only 4 bytes.
        const BlockMemory memory = NewBlockMemory();
        WriteUint32Le(memory.get(), c.layoutSize);
        WriteUint32Le(memory.get() + 4, c.dataSize);
        EXPECT_THAT([&] { DictionaryStorageBlock(kKind, memory, c.allocatedSize, false, 42); },
                    ThrowsMessage<std::runtime_error>(HasSubstr(c.text)));
    }
    // Null memory is refused on creation as well, before a header could be written through it.
    EXPECT_THAT([&] { DictionaryStorageBlock(kKind, nullptr, kBlockSize, true, 42); },
                ThrowsMessage<std::runtime_error>(HasSubstr("blockid=42 has no memory")));
    // A data size that fills the data area exactly is accepted.
    const BlockMemory full = NewBlockMemory();
    WriteUint32Le(full.get() + 4, 4194296);
    EXPECT_NO_THROW(DictionaryStorageBlock(kKind, full, kBlockSize, false, 42));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
