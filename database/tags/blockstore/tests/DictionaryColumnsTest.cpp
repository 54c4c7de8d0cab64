/*
 * Checks how dictionary entries from several stored blocks are gathered and put in column order.
 * StoredBlock builds the bytes of a real block, AddBlock reads them under a block id, and Place
 * then fills one list of names and one of from-columns, indexed by column id. Unreadable bytes
 * already fail in AddBlock, while wrong column ids show up in Place, once the total number of
 * entries is known. Both errors name the block concerned.
 */
#include "database/tags/blockstore/DictionaryColumns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/tags/blockstore/StorageBlock.h"
#include "database/tags/blockstore/tests/BlockBytes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Testing::MakeEntry;
using Testing::NewBlockMemory;
using ::testing::ThrowsMessage;

/// A stored dictionary block holding entries of (column, from-column).
BlockMemory StoredBlock(std::initializer_list<std::pair<std::int32_t, std::int32_t>> columns)
{
    const BlockMemory memory = NewBlockMemory();
    DictionaryStorageBlock block(1, memory, kBlockSize, true);
    for (const auto& [column, from] : columns)
    {
        // The name carries the column id, so the order of the placed names shows where each entry
        // went.
        auto entry = MakeEntry("object-" + std::to_string(column), column, from);
        // A refused entry would leave the block short and make the later column checks misleading.
        EXPECT_TRUE(block.Insert(entry));
    }
    return Testing::CopyBlockMemory(memory);
}

// Column 1 has from-column 4, although the four columns end at 3: from-columns are handed through
// as stored and not held to the range of the column ids.
TEST(DictionaryColumnsTest, EntriesOfSeveralBlocksArePlacedByColumn)
{
    CDictionaryColumns columns;
    columns.AddBlock(11, StoredBlock({{0, 0}, {1, 4}}), kBlockSize);
    columns.AddBlock(12, StoredBlock({{2, 2}, {3, 3}}), kBlockSize);
    std::vector<std::string> names;
    std::vector<std::int32_t> from;
    columns.Place(names, from);
    EXPECT_THAT(names, ElementsAre("object-0", "object-1", "object-2", "object-3"));
    EXPECT_THAT(from, ElementsAre(0, 4, 2, 3));
}

TEST(DictionaryColumnsTest, ColumnIdsOtherThanZeroToNOnceNameTheirBlock)
{
    // The first block brings columns 0 and 1. One more entry makes three columns, so the valid ids
    // are 0 to 2 and id 3 is the first one outside. In the repeated case id 2 is fine and the
    // second 0 is the error.
    const struct
    {
        const char* name;
        std::initializer_list<std::pair<std::int32_t, std::int32_t>> second;
        std::string text;
    } cases[] = {
        {"repeated", {{2, 2}, {0, 0}}, "Dictionary block blockid=12 holds column id 0 a second time."},
        {"too large",
         {{3, 3}},
         "Dictionary block blockid=12 holds column id 3 outside the 3 stored columns."},
        {"negative",
         {{-1, 0}},
         "Dictionary block blockid=12 holds column id -1 outside the 3 stored columns."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDictionaryColumns columns;
        columns.AddBlock(11, StoredBlock({{0, 0}, {1, 1}}), kBlockSize);
        columns.AddBlock(12, StoredBlock(c.second), kBlockSize);
        // Filled beforehand to show that a failing Place leaves the caller's names as they were.
        std::vector<std::string> names{"untouched"};
        std::vector<std::int32_t> from;
        EXPECT_THAT([&] { columns.Place(names, from); }, ThrowsMessage<std::runtime_error>(c.text));
        EXPECT_THAT(names, ElementsAre("untouched"));
    }
}

TEST(DictionaryColumnsTest, DamagedBlockIsNamed)
{
    const BlockMemory memory = StoredBlock({{0, 0}});
    WriteUint32Le(memory.get() + 8, 5000);  // the first record's length
    CDictionaryColumns columns;
    EXPECT_THAT(
        [&] { columns.AddBlock(77, memory, kBlockSize); },
        ThrowsMessage<std::runtime_error>(HasSubstr("record block-nr1 of blockid=77 with protosize=5000")));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
