/*
 * Builds small tables of key codes, fills hash maps from them with FillMultiHashMap and checks
 * which rows end up together and in what order. The order inside a group is pinned exactly, bucket
 * counts included, because it depends on how the container places equal keys and on when it grows.
 * KeyTable makes the input, Groups turns a filled map into lists of row numbers, and Mix
 * recomputes the expected hashes independently of the map's code.
 */
#include <vector>

#include <gtest/gtest.h>

#include "database/etl/store/MultiHashMap.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

// Relies on unsigned 64-bit arithmetic: the products wrap around, and the shifts carry high bits
// back into the low ones.
std::uint64_t Mix(std::uint64_t x)
{
    x ^= x >> 32;
    x *= 0xe9846af9b1a615dULL;
    x ^= x >> 32;
    x *= 0xe9846af9b1a615dULL;
    x ^= x >> 28;
    return x;
}

// Takes the column count from the first row, so rows must not be empty. The table starts without
// rows and grows as cells are written.
std::shared_ptr<CTable> KeyTable(const std::vector<std::vector<std::int32_t>>& rows)
{
    std::vector<ColumnDescription> columns;
    for (std::size_t c = 0; c < rows.front().size(); ++c)
        columns.push_back(
            {"k" + std::to_string(c), ColumnType::INT32, 512, ColumnMetadataType::Plain, kColumnOptions});
    auto table = std::make_shared<CTable>(columns);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            table->setSurrogateValue0(c, r, rows[r][c]);
    return table;
}

// The groups of the map walk: each the equal range of its first entry's key.
template <std::size_t K>
std::vector<std::vector<std::int32_t>> Groups(const MultiHashMap<K>& map)
{
    std::vector<std::vector<std::int32_t>> groups;
    for (auto it = map.map.begin(); it != map.map.end();)
    {
        // Equal keys lie next to each other in the walk, so the end of one range is the start of
        // the next group, and the outer loop moves on from there.
        auto range = map.map.equal_range(it->first);
        groups.emplace_back();
        for (auto member = range.first; member != range.second; ++member)
            groups.back().push_back(member->second);
        it = range.second;
    }
    return groups;
}

TEST(MultiHashMapTest, KeyHashIsBoostsRangeHash)
{
    const KeyCodesHash<1> one;
    EXPECT_EQ(one({0}), Mix(0x9e3779b9));
    // The code is widened with its sign: adding -1 gives the constant less one, where a
    // zero-extended code would add 0xffffffff.
    EXPECT_EQ(one({-1}), Mix(0x9e3779b8));
    const KeyCodesHash<2> two;
    EXPECT_EQ(two({1, 2}), Mix(Mix(0x9e3779b9 + 1) + 0x9e3779b9 + 2));
}

TEST(MultiHashMapTest, ThreeRowsOfOneKeyGroupAsZeroTwoOne)
{
    MultiHashMap<1> map;
    FillMultiHashMap<1>(*KeyTable({{4}, {4}, {4}}), {0}, map);
    // The first row stays in front and each later one goes directly behind it: 0, then 0 1, then 0
    // 2 1.
    EXPECT_EQ(Groups(map), (std::vector<std::vector<std::int32_t>>{{0, 2, 1}}));
    EXPECT_EQ(map.map.bucket_count(), 13u);
}

TEST(MultiHashMapTest, BucketsGrowAtTheFourteenthEntryAndReverseTheRun)
{
    MultiHashMap<1> map;
    std::vector<std::vector<std::int32_t>> rows(14, {9});
    auto table = KeyTable(rows);
    // Thirteen entries still fit into 13 buckets; this map is the control for the one with 14
    // rows.
    FillMultiHashMap<1>(*KeyTable(std::vector<std::vector<std::int32_t>>(13, {9})), {0}, map);
    EXPECT_EQ(map.map.bucket_count(), 13u);
    MultiHashMap<1> grown;
    FillMultiHashMap<1>(*table, {0}, grown);
    EXPECT_GT(grown.map.bucket_count(), 13u);
    // Before growth the run is 0, 12, 11, ..., 1; the growth that the 14th
    // entry causes reverses it, and the 14th row ends the run.
    std::vector<std::int32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 13};
    EXPECT_EQ(Groups(grown), (std::vector<std::vector<std::int32_t>>{expected}));
}

TEST(MultiHashMapTest, KeysComparePositionByPositionAndNullIsMinusOne)
{
    auto table = KeyTable({{1, 2}, {2, 1}, {0, 5}, {0, 5}});
    table->setNullValue0(0, 2);
    table->setNullValue0(0, 3);
    MultiHashMap<2> map;
    FillMultiHashMap<2>(*table, {0, 1}, map);
    // Rows with a null key part are entered like the others, under -1, so the two last rows form
    // one group {-1, 5}.
    EXPECT_EQ(map.map.size(), 4u);
    EXPECT_EQ(map.map.count({1, 2}), 1u);
    EXPECT_EQ(map.map.count({2, 1}), 1u);
    EXPECT_EQ(map.map.count({-1, 5}), 2u);

    MultiHashMap<1> empty;
    FillMultiHashMap<1>(CTable(std::vector<ColumnDescription>{
                            {"k", ColumnType::INT32, 512, ColumnMetadataType::Plain, kColumnOptions}}),
                        {0}, empty);
    EXPECT_TRUE(Groups(empty).empty());
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
