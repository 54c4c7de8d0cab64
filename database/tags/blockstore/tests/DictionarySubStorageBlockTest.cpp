/*
 * Tests the record area of a dictionary block: entries are inserted into raw memory and read back
 * with GetBulkValues. Each record is a four-byte little-endian length followed by the serialized
 * entry, and records lie back to back. A scan ends at the used size or at a zero length. The
 * damage tests write such records by hand and expect an error that names the record, counted from
 * 1, instead of a read beyond the used bytes.
 */
#include "database/tags/blockstore/DictionarySubStorageBlockPB.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/tags/blockstore/tests/BlockBytes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using ::testing::HasSubstr;
using Testing::MakeEntry;
using Testing::NewBlockMemory;
using ::testing::ThrowsMessage;
using Testing::WriteRecord;
using Entry = Brix::Common::DataDefinition::Tags::DictionaryEntry;

std::vector<std::string> Objects(const std::vector<Entry>& entries)
{
    std::vector<std::string> objects;
    for (const Entry& entry : entries)
    {
        objects.push_back(entry.object());
    }
    return objects;
}

TEST(DictionarySubStorageBlockTest, EntryFitsExactlyIntoTheLastFreeBytes)
{
    Entry entry = MakeEntry("00000000-0000-0000-7001-000000000001", 5, 3);
    // The four extra bytes hold the record's length, so the area has room for this one record and
    // nothing else.
    const auto recordSize = static_cast<std::int32_t>(entry.ByteSizeLong() + 4);
    const BlockMemory memory = NewBlockMemory(static_cast<std::size_t>(recordSize));
    CDictionarySubStorageBlockPB block(memory.get(), recordSize, 0);
    EXPECT_TRUE(block.Insert(entry));
    EXPECT_EQ(block.FreeSize(), 0);
    EXPECT_EQ(block.UsedSize(), recordSize);
    // Even an entry with an empty name needs its length bytes, so it cannot fit into 0 free bytes.
    // Lack of room is reported by false, not by an exception, and leaves the used size alone.
    Entry tiny = MakeEntry("", 0, 0);
    EXPECT_FALSE(block.Insert(tiny));
    EXPECT_EQ(block.UsedSize(), recordSize);

    std::vector<Entry> read;
    block.GetBulkValues(read);
    ASSERT_EQ(read.size(), 1U);
    EXPECT_EQ(read[0].object(), entry.object());
    EXPECT_EQ(read[0].column_id(), 5);
    EXPECT_EQ(read[0].from_column_id(), 3);
}

// An entry that lacks its column ids cannot be serialized, which is an error of the caller and
// therefore throws, unlike a full block. The sizes must stay as they were, so that the block
// remains usable afterwards.
TEST(DictionarySubStorageBlockTest, EntryMissingAFieldIsRefused)
{
    const BlockMemory memory = NewBlockMemory(64);
    CDictionarySubStorageBlockPB block(memory.get(), 64, 0);
    Entry partial;
    partial.set_object("no columns");
    EXPECT_THAT([&] { block.Insert(partial); },
                ThrowsMessage<std::runtime_error>(HasSubstr(
                    "CDictionarySubStorageBlockPB::Insert(): Block header cannot be serialized to array with "
                    "memory-size=64, data-size=")));
    EXPECT_EQ(block.UsedSize(), 0);
    EXPECT_EQ(block.FreeSize(), 64);
}

TEST(DictionarySubStorageBlockTest, ZeroLengthEndsTheScan)
{
    const BlockMemory memory = NewBlockMemory(256);
    const std::size_t end = WriteRecord(memory.get(), 0, MakeEntry("first", 0, 0));
    // The used size claims more than the one record before the zero length.
    CDictionarySubStorageBlockPB block(memory.get(), 256, static_cast<std::int32_t>(end + 40));
    std::vector<Entry> read;
    block.GetBulkValues(read);
    EXPECT_EQ(Objects(read), std::vector<std::string>{"first"});

    // With a size of 0 nothing may be read, even though the memory still holds the record from
    // above.
    CDictionarySubStorageBlockPB empty(memory.get(), 0, 0);
    read.clear();
    empty.GetBulkValues(read);
    EXPECT_TRUE(read.empty());
}

TEST(DictionarySubStorageBlockTest, CorruptThirdRecordIsNamedAfterTheFirstTwo)
{
    const BlockMemory memory = NewBlockMemory(256);
    std::size_t end = WriteRecord(memory.get(), 0, MakeEntry("a", 0, 0));
    end = WriteRecord(memory.get(), end, MakeEntry("b", 1, 1));
    WriteUint32Le(memory.get() + end, 3);
    // Each 0xFF byte announces a further byte of the same number, so the entry's first field tag
    // never ends and parsing fails.
    std::fill_n(memory.get() + static_cast<std::ptrdiff_t>(end + 4), 3, 0xFF);
    // Four length bytes plus three of content. The record lies wholly inside the used size, so the
    // parser has to find the damage, not the length check.
    const auto used = static_cast<std::int32_t>(end + 7);
    CDictionarySubStorageBlockPB block(memory.get(), 256, used);
    std::vector<Entry> read;
    EXPECT_THAT([&] { block.GetBulkValues(read); },
                ThrowsMessage<std::runtime_error>("CDictionarySubStorageBlockPB::GetBulkValues(): Cannot "
                                                  "parse dictionary protobuf from memory block "
                                                  "with block-nr3, memory-size=256, block-size=" +
                                                  std::to_string(used) + ", protosize=3."));
    // Entries read before the damaged record stay in the caller's list.
    EXPECT_EQ(Objects(read), (std::vector<std::string>{"a", "b"}));
}

// Lengths read from a damaged block never lead outside its used bytes.
TEST(DictionarySubStorageBlockTest, DamagedLengthsNameTheBlock)
{
    // 0x80000000 is read as a signed number and becomes negative. With 100 used bytes a first
    // record may have 96 bytes of content, as 4 + 96 = 100, so 97 is the smallest length that is
    // too large. In the last case the length field would take bytes 254 to 257 of a 256-byte area,
    // so it must not be read at all.
    const struct
    {
        const char* name;
        std::uint32_t length;
        std::size_t at;
        std::int32_t used;
        std::string text;
    } cases[] = {
        {"negative", 0x80000000, 0, 100,
         "record block-nr1 of blockid=9 with protosize=-2147483648 runs past"},
        {"past the used bytes", 97, 0, 100,
         "record block-nr1 of blockid=9 with protosize=97 runs past block-size=100"},
        {"past the data area", 1000, 0, 256, "protosize=1000 runs past block-size=256"},
        {"length cut by the area's end", 1, 254, 256,
         "length of record block-nr2 of blockid=9 runs past memory-size=256"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Four bytes more than the block is told about, because the test itself writes a length at
        // 254 that reaches to 258.
        const BlockMemory memory = NewBlockMemory(260);
        std::size_t offset = 0;
        if (c.at > 0)
        {
            // A record of exactly c.at bytes in front of the damaged one.
            Entry filler = MakeEntry(std::string(c.at - 10, 'f'), 0, 0);
            // The first filler only serves to measure the bytes an entry needs besides its name.
            // The name then gets what is left of c.at after those and the four length bytes. This
            // works while both names need equally many bytes for their own length, which the
            // assertion below confirms.
            filler.set_object(std::string(c.at - 4 - (filler.ByteSizeLong() - filler.object().size()), 'f'));
            offset = WriteRecord(memory.get(), 0, filler);
            ASSERT_EQ(offset, c.at);
        }
        WriteUint32Le(memory.get() + offset, c.length);
        CDictionarySubStorageBlockPB block(memory.get(), 256, c.used, 9);
        std::vector<Entry> read;
        EXPECT_THAT([&] { block.GetBulkValues(read); }, ThrowsMessage<std::runtime_error>(HasSubstr(c.text)));
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
