/*
 * Checks the two read-only composites, CHTable stacking rows and CVTable setting columns side by
 * side, against small tables whose cells encode their own position. Because Filled computes each
 * cell from column, row and a base, one expected number shows which part, column and row a read
 * reached. The tests cover position mapping, shared dictionaries, name lookup, empty input,
 * mismatched constructor arguments and refused writes.
 */
#include <functional>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/store/HTable.h"
#include "database/etl/store/Table.h"
#include "database/etl/store/VTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using testing::ThrowsMessage;

// A table of the given columns whose cell (c, r) holds 100 * c + r + base.
std::shared_ptr<CTable> Filled(const std::vector<std::string>& names, std::uint64_t rows, std::int32_t base)
{
    std::vector<ColumnDescription> columns;
    for (const auto& name : names)
        columns.push_back({name, ColumnType::INT32, 512, ColumnMetadataType::Plain, kColumnOptions});
    auto table = std::make_shared<CTable>(columns);
    for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t c = 0; c < names.size(); ++c)
            table->setSurrogateValue0(c, r, static_cast<std::int32_t>(100 * c + r) + base);
    return table;
}

TEST(CompositeTableTest, HTableStacksTheRowsOfItsParts)
{
    auto first = Filled({"x", "y"}, 2, 0);
    auto second = Filled({"y", "x"}, 3, 1000);
    second->setNullValue0(1, 2);
    // The second part holds its columns in the other order, so its list {1, 0} makes composite
    // column 0 read its column 1.
    CHTable table({first, second}, {{0, 1}, {1, 0}}, {"x", "y"});
    EXPECT_EQ(table.getRowCount(), 5u);
    EXPECT_EQ(table.getColumnCount(), 2u);
    EXPECT_EQ(table.getSurrogateValue(0, 1), 1);
    // Row 2 is row 0 of the second part, row 4 its row 2.
    EXPECT_EQ(table.getSurrogateValue(0, 2), 1100);
    // Composite column 1 at row 2 is the second part's column 0, row 0: 100 * 0 + 0 + 1000.
    EXPECT_EQ(table.getSurrogateValue(1, 2), 1000);
    EXPECT_TRUE(table.isNullValue(0, 4));
    EXPECT_EQ(table.getSurrogateValue(1, 4), 1002);
    // Compared by pointer: the composite hands out the part's own dictionary, not a copy.
    EXPECT_EQ(table.getDictionary(0, 3), second->getDictionary(1, 0));
    EXPECT_EQ(table.getDictionary(0, 0), first->getDictionary(0, 0));
    // The part's description, with the part's own column name.
    EXPECT_EQ(table.getColumnDescription(1, 4).name, "y");
    // The stacked table answers 0 here although it has five rows; the side-by-side one answers its
    // row count.
    EXPECT_EQ(table.compactDictionaries(), 0u);
}

TEST(CompositeTableTest, EmptyHTableAnswersColumnQueriesFromPartZero)
{
    auto first = Filled({"x", "y"}, 0, 0);
    auto second = Filled({"x", "y"}, 0, 0);
    CHTable table({first, second}, {{1, 0}, {1, 0}}, {"x", "y"});
    EXPECT_EQ(table.getRowCount(), 0u);
    // With no rows to choose a part, column 0 follows the first list to that part's column 1,
    // hence the name y.
    EXPECT_EQ(table.getDictionary(0, 0), first->getDictionary(1, 0));
    EXPECT_EQ(table.getColumnDescription(0, 0).name, "y");
}

TEST(CompositeTableTest, RepeatedNamesMapToTheirLastPosition)
{
    auto part = Filled({"a", "b", "c"}, 1, 0);
    CHTable table({part}, {{0, 1, 2}}, {"x", "y", "x"});
    // Two distinct names remain of three; x belongs to position 2, which leaves position 0 without
    // a name.
    EXPECT_EQ(table.getColumnCount(), 2u);
    EXPECT_EQ(table.getColumnIndex("x"), 2);
    EXPECT_EQ(table.getColumnIndex("y"), 1);
    EXPECT_EQ(table.getColumnNameFromIndex(2), "x");
    EXPECT_THAT(
        [&] { table.getColumnNameFromIndex(0); },
        ThrowsMessage<std::runtime_error>("CHTable::getColumnNameFromIndex() Cannot find columnIndex 0"));
    EXPECT_THAT(
        [&] { table.getColumnIndex("z"); },
        ThrowsMessage<std::runtime_error>("CHTable:getColumnIndex(): Cannot find column with name 'z'."));
}

TEST(CompositeTableTest, VTableReadsEachPartThroughItsRowMap)
{
    auto a = Filled({"a0", "a1"}, 6, 0);
    auto b = Filled({"b0", "b1", "b2"}, 2, 1000);
    CVTable table({a, b}, {{1}, {0, 2}}, {"p", "q", "r"}, {{5, 5}, {0, 1}});
    EXPECT_EQ(table.getColumnCount(), 3u);
    EXPECT_EQ(table.getRowCount(), 2u);
    // p is column 1 of a, and row 1 maps to its row 5: 100 * 1 + 5 = 105.
    EXPECT_EQ(table.getSurrogateValue(table.getColumnIndex("p"), 1), 105);
    // r is column 2 of b at row 0: 200 + 0 + 1000.
    EXPECT_EQ(table.getSurrogateValue(table.getColumnIndex("r"), 0), 1200);
    EXPECT_EQ(table.getSurrogateValue(1, 1), 1001);
    EXPECT_EQ(table.getColumnDescription(1, 0).name, "q");
    EXPECT_EQ(table.getDictionary(2, 1), b->getDictionary(2, 0));
    EXPECT_EQ(table.compactDictionaries(), 2u);
    EXPECT_THAT(
        [&] { table.getColumnIndex("s"); },
        ThrowsMessage<std::runtime_error>("CVTable:getColumnIndex(): Cannot find column with name 's'."));
    EXPECT_THAT(
        [&] { table.getColumnNameFromIndex(3); },
        ThrowsMessage<std::runtime_error>("CVTable::getColumnNameFromIndex() Cannot find columnIndex 3"));
}

TEST(CompositeTableTest, VTableRefusesColumnListsThatDisagreeWithTheNames)
{
    auto a = Filled({"a"}, 1, 0);
    EXPECT_THAT(
        [&] {
            // The lists show two columns but only one name is given.
            CVTable({a, a}, {{0}, {0}}, {"p"}, {{0}, {0}});
        },
        ThrowsMessage<std::runtime_error>("CVTable::CVTable() different size of offsets structures"));
}

TEST(CompositeTableTest, EveryWriteIsRefused)
{
    auto part = Filled({"a"}, 1, 0);
    CHTable h({part}, {{0}}, {"a"});
    CVTable v({part}, {{0}}, {"a"}, {{0}});
    auto dictionary = part->getDictionary(0, 0);
    const struct
    {
        AbstractTable* table;
        std::string prefix;
    } tables[] = {{&h, "CHTable"}, {&v, "CVTable"}};
    for (const auto& t : tables)
    {
        EXPECT_THAT(
            [&] { t.table->setDictionary(0, dictionary); },
            ThrowsMessage<std::runtime_error>(t.prefix + "::setDictionary(): cannot set dictionary."));
        // Column 7 and row 9 do not exist, yet the refusal text is the same, so it comes before
        // any use of the position.
        EXPECT_THAT([&] { t.table->setSurrogateValue0(7, 9, 1); },
                    ThrowsMessage<std::runtime_error>(t.prefix +
                                                      "::setSurrogateValue0(): cannot set surrogate value."));
        EXPECT_THAT(
            [&] { t.table->setNullValue0(0, 0); },
            ThrowsMessage<std::runtime_error>(t.prefix + "::setNullValue0(): cannot set null value."));
    }
    // The part must still hold its original cell and dictionary after the refused calls.
    EXPECT_EQ(part->getSurrogateValue(0, 0), 0);
    EXPECT_EQ(part->getDictionary(0, 0), dictionary);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
